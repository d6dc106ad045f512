// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/HistoryControls.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSlider>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "canvas/SessionJournal.h"
#include "frame/Commands.h"
#include "frame/DriftControls.h"
#include "frame/HistoryRecording.h"
#include "frame/PictureExport.h"
#include "platform/Clock.h"

namespace fantaro {

namespace {

// Minimum width in pixels of the timeline slider added to the tool bar.
constexpr int kTimelineWidth = 240;
// How long status-bar notes stay, in milliseconds: the dropped-history note, saved, restored,
// journal failure and the recording results all use it.
constexpr int kDroppedNoteMs = 6000;
// While dragging, the exact moment is rebuilt only if the previous rebuild of this drag took under
// this many milliseconds; otherwise the cheaper checkpoint preview is shown.
constexpr qint64 kExactWhileDraggingMs = 40;
constexpr int kJournalMs = 2000;  // at least this often, so a crash loses at most these seconds of drift
// The default recording span, converted to ticks as kRecordLastSeconds * kTicksPerSecond before
// TickLog::SpanTo; the whole span passes -1 instead.
constexpr int kRecordLastSeconds = 30;
// Interval at which PollRecording checks the background recording's progress and completion.
constexpr int kProgressPollMs = 50;
constexpr int kProgressAfterMs = 500;  // a short recording finishes without a dialog flashing up

// Paths are kept as std::string in the file-name encoding QFile uses; Shown decodes them for
// display with native separators, and Encoded turns a dialog's QString back, so the two
// round-trip.
QString Shown(const std::string& path) { return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path))); }

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file-dialog filter, with the history extension filled into the %1 of kHistoryFilter.
QString HistoryFilter() { return QString::fromUtf8(kHistoryFilter).arg(QString::fromLatin1(kHistoryExtension)); }

// m:ss of drift.
QString DriftTime(long long ms) {
    // Negative input counts as zero. For example, 65432 ms gives 65 seconds, shown as "1:05", with
    // the seconds padded to two digits with '0'.
    const long long seconds = std::max(0LL, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// symlink_status does not follow links, so a dangling symlink counts as existing. An error is
// caught by the error_code and yields a status that exists() reports as absent, so this returns
// false instead of throwing.
bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Change numbers are long long but QSlider works in int; out-of-range values are pinned, e.g.
// 3000000000 becomes INT_MAX.
int ClampInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Each canvas hook this class sets (beforeChange, onTicked, onPassShown) keeps the one it replaced
// and calls it too, and the destructor puts those back. The order of setup matters: the hooks and
// dialogs are in place before the first UpdateCommands and UpdateTimeline.
CHistoryControls::CHistoryControls(QWidget& window, CFantaroDoc& document, CFantaroView& canvas,
                                   const std::map<unsigned, QAction*>& actions, QToolBar& bar, QStatusBar& status)
    : m_window(window),
      m_document(document),
      m_canvas(canvas),
      m_actions(actions),
      m_status(status),
      m_history(std::make_unique<History>()),
      m_journal(std::make_unique<SessionJournal>(SessionJournal::DefaultFolder())),
      m_ticks(std::make_unique<TickLog>()) {
    // A checkpoint's copy is made where the canvas next changes, the pass's worker mostly.
    m_history->DeferCopies(true);
    // Kept so the destructor can restore it. Deferred checkpoint copies are completed before the
    // canvas changes the picture they would copy, then the earlier hook runs.
    m_previousBeforeChange = m_canvas.beforeChange;
    m_canvas.beforeChange = [this, previous = m_previousBeforeChange] {
        m_history->CompleteCopies();
        if (previous) previous();
    };
    QWidget* parent = &m_window;
    askSavePath = [parent](const std::string& proposed) -> std::optional<std::string> {
        QFileDialog dialog(parent, QString::fromUtf8(kHistorySaveTitle));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(HistoryFilter());
        // The dialog's default suffix is kHistoryExtension without its first character, while
        // Save's proposal uses the whole of it with replace_extension.
        dialog.setDefaultSuffix(QString::fromLatin1(kHistoryExtension + 1));
        dialog.selectFile(Shown(proposed));
        // Cancelling, or accepting with no file selected, both mean no path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return Encoded(dialog.selectedFiles().constFirst());
    };
    askOpenPath = [parent]() -> std::optional<std::string> {
        const QString path =
            QFileDialog::getOpenFileName(parent, QString::fromUtf8(kHistoryOpenTitle), QString(), HistoryFilter());
        if (path.isEmpty()) return std::nullopt;
        return Encoded(path);
    };
    reportProblem = [parent](const QString& text) { QMessageBox::warning(parent, QStringLiteral("Fantaro"), text); };
    askRecordPath = [parent](const std::string& proposed) -> std::optional<RecordChoice> {
        int span = 0;
        // The span index from the dialog: 0 is the last seconds, 1 is the whole history, which
        // becomes the choice's third field.
        const QStringList spans{QString::fromUtf8(kHistoryRecordLast), QString::fromUtf8(kHistoryRecordWhole)};
        const auto chosen = AskRecordPath(parent, proposed, spans, &span);
        if (!chosen) return std::nullopt;
        return RecordChoice{chosen->path, chosen->fullSize, span == 1};
    };
    confirmReplace = [parent](const std::string& path) {
        const QString text = QString::fromUtf8(kExportReplaceQuestion).arg(Shown(path));
        return QMessageBox::question(parent, QStringLiteral("Fantaro"), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    // Owned by this object through its parent; started only while a history recording runs, and
    // stopped by PollRecording.
    m_recordTimer = new QTimer(this);
    connect(m_recordTimer, &QTimer::timeout, this, [this] { PollRecording(); });

    // The timeline after the history's buttons, at the end of the bar.
    m_timeline = new QSlider(Qt::Horizontal, &bar);
    m_timeline->setObjectName(QStringLiteral("timeline"));
    m_timeline->setMinimumWidth(kTimelineWidth);
    m_timeline->setToolTip(QString::fromUtf8(kHistoryTimelineTip));
    m_timeline->setStatusTip(QString::fromUtf8(kHistoryTimelineTip));
    // The keys stay with the panel's sliders and the window's commands.
    m_timeline->setFocusPolicy(Qt::NoFocus);
    // With tracking, valueChanged fires during a drag too; its handler ignores it while the slider
    // is down, leaving the drag to sliderMoved.
    m_timeline->setTracking(true);
    bar.addWidget(m_timeline);

    // The rebuild time is reset so the first move of each drag tries the exact moment. In-flight
    // work is settled and a running canvas is paused, and onChanged tells the owner the pause
    // state changed.
    connect(m_timeline, &QSlider::sliderPressed, this, [this] {
        m_lastRebuildMs = 0;
        m_canvas.Settle();
        if (!m_canvas.IsPaused()) {
            m_canvas.Pause();
            if (onChanged) onChanged();
        }
    });
    connect(m_timeline, &QSlider::sliderMoved, this, [this](int value) {
        // The moment itself while rebuilding it is quick (small pictures, checkpoints near),
        // else the nearest checkpoint's preview.
        HistoryMoment moment;
        // Once one rebuild takes 40 ms or more, m_lastRebuildMs stays at that value, so the rest
        // of the drag uses previews until the next press. A failed rebuild also falls through to
        // the preview without changing the timing.
        if (m_lastRebuildMs < kExactWhileDraggingMs) {
            QElapsedTimer timer;
            timer.start();
            if (m_history->Rebuild(value, moment)) {
                m_lastRebuildMs = timer.elapsed();
                m_canvas.ShowPreview(moment.picture);
                ShowMomentText(value);
                return;
            }
        }
        m_canvas.ShowPreview(m_history->Preview(value));
        ShowMomentText(value);
    });
    // On release the exact picture is shown, replacing any preview from the drag.
    connect(m_timeline, &QSlider::sliderReleased, this, [this] { Show(m_timeline->value()); });
    // A click on the groove or a wheel turn: no drag, so the exact picture at once.
    connect(m_timeline, &QSlider::valueChanged, this, [this](int value) {
        // m_settingTimeline is set while UpdateTimeline moves the slider itself, so its own
        // setRange and setValue do not feed back into Show.
        if (m_settingTimeline || m_timeline->isSliderDown()) return;
        Show(value);
    });

    // The earlier onTicked hook runs first, then the tail update and the tick log.
    m_previousTicked = m_canvas.onTicked;
    m_canvas.onTicked = [this] {
        if (m_previousTicked) m_previousTicked();
        OnTicked();
    };
    m_previousPassShown = m_canvas.onPassShown;
    // A pass shown between ticks is logged as a shown call, with no paused or busy state.
    m_canvas.onPassShown = [this] {
        if (m_previousPassShown) m_previousPassShown();
        LogCall(true);
    };
    // The earlier onEvent is captured in the lambda and called first; the destructor clears
    // onEvent rather than restoring it.
    m_canvas.onEvent = [this, previous = m_canvas.onEvent](const CanvasEvent& event) {
        if (previous) previous(event);
        using Kind = CanvasEvent::Kind;
        // Restore events come from this class's own Restore when a moment is shown; recording them
        // would add the history's past as a new change.
        if (event.kind == Kind::Restore) return;
        const bool replaces = event.kind == Kind::Load || event.kind == Kind::Clear;
        // m_shown at or above 0 means a past moment is on the canvas. Any new event cuts the
        // history and tick log after it.
        if (m_shown >= 0) {
            // Going on from a past moment: what came after it is gone, as in an undo stack.
            m_history->Truncate(m_shown);
            m_ticks->DropAfter(m_shown);
            m_shown = -1;
            // Load and Clear replace the picture anyway, so they get no dropped note; their own
            // journal handling follows below.
            if (!replaces) {
                m_status.showMessage(QString::fromUtf8(kHistoryDropped), kDroppedNoteMs);
                m_journal->NewSession(true);
            }
        }
        // A loaded picture starts a new journal session after the current one is synced to its
        // end; Clear syncs and ends the session.
        if (event.kind == Kind::Load) {
            SyncJournal();  // the session before it, up to its end
            m_journal->NewSession(false);
        }
        if (event.kind == Kind::Clear) {
            SyncJournal();
            m_journal->EndSession();
        }
        // With no image, the recorded canvas carries an empty cv::Mat.
        static const cv::Mat kNone;
        m_history->Record(event, History::Canvas{m_canvas.HasImage() ? m_canvas.Picture() : kNone,
                                                 m_canvas.Random().State(), m_canvas.Params(), m_canvas.Elapsed(),
                                                 m_canvas.m_penColor});
        // After a replacing event the tick log restarts at the first kept change, or 0 if nothing
        // is kept. Otherwise ticks older than the history's first change are dropped, so the log
        // stays aligned with what the history still holds.
        if (replaces) {
            m_ticks->Reset(m_history->Empty() ? 0 : m_history->FirstChange());
        } else if (!m_history->Empty()) {
            m_ticks->DropBefore(m_history->FirstChange());
        }
        OnEvent();
    };
    // The journal's earlier session, if any. It enables Resume Session and is what ResumeSession
    // restores.
    m_previous = m_journal->Previous();
    auto* journalTimer = new QTimer(this);
    connect(journalTimer, &QTimer::timeout, this, [this] { SyncJournal(); });
    // The journal is synced every kJournalMs, and also at each Load, Clear, Adopt and destruction.
    journalTimer->start(kJournalMs);
    UpdateCommands();
    UpdateTimeline();
}

// A running history recording is dropped first. In-flight work is settled, beforeChange is
// restored, and the last deferred copies are completed before the final journal sync, which skips
// itself while a past moment is shown.
CHistoryControls::~CHistoryControls() {
    m_recording.reset();  // cancelled: no file
    // The window closes: the session is kept up to its last moment.
    m_canvas.Settle();
    m_canvas.beforeChange = m_previousBeforeChange;
    m_history->CompleteCopies();
    SyncJournal();
    m_canvas.onEvent = nullptr;
    m_canvas.onTicked = m_previousTicked;
    m_canvas.onPassShown = m_previousPassShown;
}

// Returns true when the id is one of the history commands and was handled here, false so the
// caller can try other handlers.
bool CHistoryControls::OnCommand(unsigned id) {
    switch (id) {
        case ID_ANIM_BACK: Back(); return true;
        case ID_ANIM_FORWARD: Forward(); return true;
        case ID_ANIM_HISTORY_SAVE: Save(); return true;
        case ID_ANIM_HISTORY_OPEN: Open(); return true;
        case ID_ANIM_RESUME_SESSION: ResumeSession(); return true;
        case ID_ANIM_HISTORY_RECORD: RecordFromHistory(); return true;
        default: return false;
    }
}

// nullopt while the canvas is live, i.e. m_shown is -1.
std::optional<long long> CHistoryControls::ShownChange() const {
    if (m_shown < 0) return std::nullopt;
    return m_shown;
}

void CHistoryControls::OnTicked() {
    // Only while live does the history's tail follow the canvas's parameters and elapsed time; a
    // shown past moment leaves the kept tail alone.
    if (m_shown < 0 && !m_history->Empty()) m_history->SetTail(m_canvas.Params(), m_canvas.Elapsed());
    LogCall(false);
}

void CHistoryControls::LogCall(bool shown) {
    // A past moment shown is outside the kept line of time: its ticks are nobody's.
    if (m_shown >= 0 || m_history->Empty()) return;
    TickCall call;
    call.change = m_history->LastChange();
    call.shown = shown;
    // Paused and busy are read only for a tick call; pass-shown calls leave them at their
    // defaults.
    if (!shown) {
        call.paused = m_canvas.IsPaused();
        call.busy = m_canvas.Busy();
    }
    m_ticks->Add(call);
}

void CHistoryControls::OnEvent() {
    UpdateTimeline();
    UpdateCommands();
}

void CHistoryControls::UpdateCommands() {
    const bool kept = !m_history->Empty();
    // The position Back and Forward work from: the shown moment, else the newest change, else 0
    // when nothing is kept.
    const long long at = m_shown >= 0 ? m_shown : (kept ? m_history->LastChange() : 0);
    m_actions.at(ID_ANIM_BACK)->setEnabled(kept && at > m_history->FirstChange());
    // Forward is possible only from a shown past moment; Record stays disabled while a history
    // recording is being written.
    m_actions.at(ID_ANIM_FORWARD)->setEnabled(kept && m_shown >= 0);
    m_actions.at(ID_ANIM_HISTORY_SAVE)->setEnabled(kept);
    m_actions.at(ID_ANIM_HISTORY_OPEN)->setEnabled(m_history->Enabled());
    m_actions.at(ID_ANIM_RESUME_SESSION)->setEnabled(m_history->Enabled() && !m_previous.empty());
    m_actions.at(ID_ANIM_HISTORY_RECORD)->setEnabled(kept && m_recording == nullptr);
}

void CHistoryControls::UpdateTimeline() {
    const bool kept = !m_history->Empty();
    m_settingTimeline = true;
    if (kept) {
        const int first = ClampInt(m_history->FirstChange());
        const int last = ClampInt(m_history->LastChange());
        // The range is set only when it changed, and the value is not moved under a dragging hand.
        if (m_timeline->minimum() != first || m_timeline->maximum() != last) m_timeline->setRange(first, last);
        if (!m_timeline->isSliderDown()) m_timeline->setValue(ClampInt(m_shown >= 0 ? m_shown : last));
    } else {
        m_timeline->setRange(0, 0);
    }
    // A single kept change gives a one-value range, so the slider is disabled until there are at
    // least two.
    m_timeline->setEnabled(kept && m_history->LastChange() > m_history->FirstChange());
    m_settingTimeline = false;
}

void CHistoryControls::ShowMomentText(long long change) {
    // The kHistoryMoment text is given the drift time at that change, the change number and the
    // newest change number.
    m_status.showMessage(QString::fromUtf8(kHistoryMoment)
                             .arg(DriftTime(m_history->DriftMs(change)))
                             .arg(change)
                             .arg(m_history->LastChange()));
}

void CHistoryControls::Restore(const HistoryMoment& moment) {
    // The Restore event is the kind onEvent ignores, so showing a moment adds nothing to the
    // history. Elapsed time is set after applying it.
    m_canvas.Apply(CanvasEvent::MakeRestore(moment.picture, moment.random, moment.penColor));
    m_canvas.SetElapsed(moment.elapsed);
}

bool CHistoryControls::Show(long long change) {
    // What is in flight takes effect first, so that it is kept before the moment is chosen.
    m_canvas.Settle();
    // An out-of-range change clears any preview and snaps the slider back to the current position.
    if (m_history->Empty() || change < m_history->FirstChange() || change > m_history->LastChange()) {
        m_canvas.ClearPreview();
        UpdateTimeline();
        return false;
    }
    // Reaching the newest change returns to live (m_shown -1). For example, with changes 10..50
    // and 30 shown, Show(50) rebuilds 50 and makes the canvas live again.
    const bool newest = change == m_history->LastChange();
    if (newest && m_shown < 0) {
        // Already there: only the preview goes.
        m_canvas.ClearPreview();
    } else {
        HistoryMoment moment;
        // If the rebuild fails, the canvas and m_shown stay as they were; only the preview is
        // cleared.
        if (!m_history->Rebuild(change, moment)) {
            m_canvas.ClearPreview();
            return false;
        }
        Restore(moment);
        m_shown = newest ? -1 : change;
    }
    // A running canvas is paused so the chosen moment stays on screen, and onChanged reports the
    // new pause state.
    if (!m_canvas.IsPaused()) {
        m_canvas.Pause();
        if (onChanged) onChanged();
    }
    ShowMomentText(change);
    UpdateTimeline();
    UpdateCommands();
    return true;
}

void CHistoryControls::Back() {
    m_canvas.Settle();
    if (m_history->Empty()) return;
    const long long at = m_shown >= 0 ? m_shown : m_history->LastChange();
    // For example, with first change 10 and live at 50, Back shows 49; at 10 it does nothing.
    if (at <= m_history->FirstChange()) return;
    Show(at - 1);
}

void CHistoryControls::Forward() {
    if (m_shown < 0) return;
    // Stepping onto the newest change makes Show return to live, which disables Forward.
    Show(m_shown + 1);
}

void CHistoryControls::Save() {
    m_canvas.Settle();
    if (m_history->Empty()) return;
    // The proposal reuses the opened picture's path with the history extension, or "fantaro" plus
    // the extension when no picture path is set.
    std::filesystem::path proposed(m_document.m_strImagePath.empty() ? std::string("fantaro")
                                                                     : m_document.m_strImagePath);
    proposed.replace_extension(kHistoryExtension);
    const std::optional<std::string> path = askSavePath(proposed.string());
    if (!path) return;
    // Saved as shown: a past moment keeps the later history in the file too.
    const std::string problem = m_history->Save(*path);
    if (!problem.empty()) {
        // The error text from Save is not shown; the message names only the path.
        reportProblem(QString::fromUtf8(kHistorySaveFailed).arg(Shown(*path)));
        return;
    }
    m_status.showMessage(QString::fromUtf8(kHistorySaved).arg(Shown(*path)), kDroppedNoteMs);
}

void CHistoryControls::SyncJournal() {
    if (m_history->Empty()) return;
    if (m_shown >= 0) return;  // the past shown is kept already; a truncation writes anew
    // Paused, nothing would copy a deferred checkpoint for the journal, and no drift waits.
    if (m_canvas.IsPaused() && !m_canvas.Busy()) m_history->CompleteCopies();
    const std::string problem = m_journal->Sync(*m_history);
    // A journal failure is noted in the status bar only once for the life of these controls, not
    // at every timer tick.
    if (!problem.empty() && !m_journalTold) {
        m_journalTold = true;
        m_status.showMessage(QString::fromUtf8(kJournalFailed), kDroppedNoteMs);
    }
}

bool CHistoryControls::Adopt(std::unique_ptr<History> loaded) {
    HistoryMoment moment;
    // The loaded history is checked by rebuilding its newest change before anything is replaced,
    // so a bad file leaves the current history and canvas untouched.
    if (loaded->Empty() || !loaded->Rebuild(loaded->LastChange(), moment)) return false;
    SyncJournal();  // what was on the canvas stays a session of its own
    m_history = std::move(loaded);
    m_shown = -1;
    // The loaded history becomes live at its newest change, with the tick log starting there.
    m_ticks->Reset(m_history->LastChange());  // how its past was ticked is not in the file
    m_journal->NewSession(false);
    Restore(moment);
    UpdateTimeline();
    UpdateCommands();
    if (onChanged) onChanged();
    return true;
}

void CHistoryControls::Open() {
    const std::optional<std::string> path = askOpenPath();
    if (path) OpenFile(*path);
}

bool CHistoryControls::OpenFile(const std::string& path) {
    m_canvas.Settle();
    auto loaded = std::make_unique<History>();
    // Copies are deferred as for the constructor's history, since the loaded one replaces it and
    // relies on the same beforeChange hook.
    loaded->DeferCopies(true);
    // Load returns an error text, empty on success; either a load error or a failed Adopt gives
    // the same message.
    if (!loaded->Load(path).empty() || !Adopt(std::move(loaded))) {
        reportProblem(QString::fromUtf8(kHistoryOpenFailed).arg(Shown(path)));
        return false;
    }
    ShowMomentText(m_history->LastChange());
    return true;
}

void CHistoryControls::ResumeSession() {
    // Copied before use, since Adopt and the journal calls run while it is needed.
    const std::string previous = m_previous;
    if (previous.empty()) return;
    m_canvas.Settle();
    auto loaded = std::make_unique<History>();
    loaded->DeferCopies(true);
    if (!SessionJournal::Restore(previous, *loaded).empty() || !Adopt(std::move(loaded))) {
        reportProblem(QString::fromUtf8(kSessionOpenFailed));
        return;
    }
    m_status.showMessage(QString::fromUtf8(kSessionRestored)
                             .arg(DriftTime(m_history->DriftMs(m_history->LastChange())))
                             .arg(m_history->LastChange()),
                         kDroppedNoteMs);
}

void CHistoryControls::RecordFromHistory() {
    m_canvas.Settle();
    if (m_history->Empty() || m_recording) return;
    const std::string& opened = m_document.m_strImagePath;
    // A .gif name is proposed beside the opened picture or in the current folder, using Exists to
    // choose.
    const std::string proposed = ProposeBeside(opened, m_document.Folders().Current(), "gif", Exists);
    const std::optional<RecordChoice> choice = askRecordPath ? askRecordPath(proposed) : std::nullopt;
    // The dialog's event loop may have ended the history meanwhile.
    if (!choice || choice->path.empty() || m_history->Empty() || m_recording) return;
    if (SameFile(choice->path, opened)) {
        reportProblem(QString::fromUtf8(kExportOpenedPicture).arg(Shown(choice->path)));
        return;
    }
    // An existing file is replaced only when confirmReplace is set and agrees.
    if (Exists(choice->path) && !(confirmReplace && confirmReplace(choice->path))) return;
    // Settled again, since the dialogs' event loops may have let the drift change things.
    m_canvas.Settle();
    const long long to = m_shown >= 0 ? m_shown : m_history->LastChange();
    // Ticks up to the shown or newest change, limited to the last kRecordLastSeconds unless the
    // whole span was chosen.
    TickLog::Span span = m_ticks->SpanTo(to, choice->whole ? -1 : kRecordLastSeconds * kTicksPerSecond);
    // The replay ends at the last logged call's change, or at the span's start when no call was
    // logged.
    const long long end = span.calls.empty() ? span.from : span.calls.back().change;
    HistoryReplay replay = m_history->Extract(span.from, end);
    if (!replay.Valid()) return;  // cannot be: the log is trimmed with the history
    RecordOptions options;
    options.fullSize = choice->fullSize;
    const int total = static_cast<int>(span.calls.size());
    m_recording = std::make_unique<HistoryRecording>(std::move(replay), std::move(span.calls), choice->path, options);
    // Not modal: the drift and the window go on while it writes.
    m_progress = new QProgressDialog(QString::fromUtf8(kHistoryRecordProgress), QString::fromUtf8(kHistoryRecordCancel),
                                     0, std::max(1, total), &m_window);
    m_progress->setWindowModality(Qt::NonModal);
    // Without auto close and reset, the dialog stays until PollRecording deletes it. It appears
    // only if the recording runs past kProgressAfterMs.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(kProgressAfterMs);
    connect(m_progress, &QProgressDialog::canceled, this, [this] {
        if (m_recording) m_recording->Cancel();
    });
    m_progress->setValue(0);
    m_recordTimer->start(kProgressPollMs);
    UpdateCommands();
}

void CHistoryControls::PollRecording() {
    if (!m_recording) {
        m_recordTimer->stop();
        return;
    }
    if (!m_recording->Done()) {
        // With no dialog to poll, the recording is only waited for.
        if (m_progress == nullptr) return;
        // However the dialog was cancelled (its button, Escape, closing it).
        if (m_progress->wasCanceled()) {
            m_recording->Cancel();
        } else {
            m_progress->setValue(m_recording->Progress());
        }
        return;
    }
    m_recordTimer->stop();
    // Moved out first, so UpdateCommands sees no recording and re-enables Record; the finished
    // recording is destroyed when this function returns.
    const std::unique_ptr<HistoryRecording> done = std::move(m_recording);
    if (m_progress != nullptr) {
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    UpdateCommands();
    if (done->Cancelled()) {
        m_status.showMessage(QString::fromUtf8(kHistoryRecordCanceled), kDroppedNoteMs);
    } else if (!done->Error().empty()) {
        reportProblem(
            QString::fromUtf8(kHistoryRecordFailed).arg(Shown(done->Path()), QString::fromStdString(done->Error())));
    } else {
        // The length is computed from ticks and kTickMs and shown with one decimal, e.g. 12.34
        // seconds as "12.3".
        const double seconds = static_cast<double>(done->Ticks()) * kTickMs / 1000.0;
        m_status.showMessage(QString::fromUtf8(kHistoryRecorded)
                                 .arg(Shown(done->Path()))
                                 .arg(done->Frames())
                                 .arg(seconds, 0, 'f', 1),
                             kDroppedNoteMs);
    }
}

}  // namespace fantaro
