// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/DriftControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "frame/Commands.h"
#include "frame/PictureExport.h"
#include "frame/Wording.h"
#include "record/RecordSession.h"
#include "platform/qt/MatBridge.h"

namespace fantaro {

namespace {

constexpr int kLimitingNoteTicks = 50;

QString Shown(const std::string& path) { return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path))); }

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

QString ExportPatterns() {
    QStringList patterns;
    for (const std::string& ext : ExportExtensions()) patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    return patterns.join(QLatin1Char(' '));
}

std::optional<std::string> AskExportPath(QWidget* parent, const std::string& proposed) {
    QFileDialog dialog(parent, QString::fromUtf8(kExportTitle));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QString::fromUtf8(kExportFilter).arg(ExportPatterns()));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // We ask before replacing, about the very file that will be written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(Shown(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return Encoded(dialog.selectedFiles().constFirst());
}

}  // namespace

std::optional<CDriftControls::RecordChoice> AskRecordPath(QWidget* parent, const std::string& proposed,
                                                          const QStringList& spans, int* span) {
    QFileDialog dialog(parent, QString::fromUtf8(kRecordTitle));
    // Qt's own dialog, since only it takes the size choice below its fields.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(QString::fromUtf8(kRecordFilters).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QStringLiteral("gif"));
    dialog.selectFile(Shown(proposed));
    auto* fullSize = new QCheckBox(QString::fromUtf8(kRecordFullSize), &dialog);
    QComboBox* spanBox = nullptr;
    QLabel* spanLabel = nullptr;
    if (!spans.isEmpty()) {
        spanBox = new QComboBox(&dialog);
        spanBox->addItems(spans);
        spanLabel = new QLabel(QString::fromUtf8(kRecordSpan), &dialog);
        spanLabel->setBuddy(spanBox);
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // Under the dialog's own fields: the label in their labels' column.
        if (spanBox != nullptr) {
            const int row = grid->rowCount();
            grid->addWidget(spanLabel, row, 0);
            grid->addWidget(spanBox, row, 1, 1, grid->columnCount() - 1);
        }
        grid->addWidget(fullSize, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    if (spanBox != nullptr && span != nullptr) *span = spanBox->currentIndex();
    return CDriftControls::RecordChoice{Encoded(dialog.selectedFiles().constFirst()), fullSize->isChecked()};
}

namespace {

// Waits for the recordings being written; false when the user cancelled.
bool WaitDialog(QWidget* parent, const std::function<bool()>& done, const std::function<int()>& progress) {
    QProgressDialog dialog(QString::fromUtf8(kRecordFinishingQuit), QString::fromUtf8(kRecordFinishingCancel), 0, 100,
                           parent);
    dialog.setWindowTitle(QString::fromUtf8(kRecordTitle));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        dialog.setValue(progress());
        if (done()) dialog.accept();
    });
    poll.start(50);
    dialog.setValue(progress());
    if (done()) return true;
    dialog.exec();
    return done() && !dialog.wasCanceled();
}

}  // namespace

CDriftControls::CDriftControls(QWidget& window, CFantaroDoc& document, CFantaroView& canvas,
                               const std::map<unsigned, QAction*>& actions, QLabel& pane)
    : m_window(window), m_document(document), m_canvas(canvas), m_actions(actions), m_pane(pane) {
    QWidget* parent = &m_window;
    askExportPath = [parent](const std::string& proposed) { return AskExportPath(parent, proposed); };
    askRecordPath = [parent](const std::string& proposed) { return AskRecordPath(parent, proposed); };
    confirmReplace = [parent](const std::string& path) {
        const QString text = QString::fromUtf8(kExportReplaceQuestion).arg(Shown(path));
        return QMessageBox::question(parent, QStringLiteral("Fantaro"), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    reportProblem = [parent](const QString& text) { QMessageBox::warning(parent, QStringLiteral("Fantaro"), text); };
    waitDialog = [parent](const std::function<bool()>& done, const std::function<int()>& progress) {
        return WaitDialog(parent, done, progress);
    };
    m_finishingTimer = new QTimer(this);
    m_finishingTimer->setInterval(100);
    connect(m_finishingTimer, &QTimer::timeout, this, [this] {
        CollectFinished();
        UpdateStatus();
    });
    m_canvas.onTicked = [this] { OnTicked(); };
    m_canvas.onPassShown = [this] { OnTicked(false); };
    m_canvas.beforeChange = [this] {
        std::lock_guard<std::mutex> lock(m_copyMutex);
        if (m_copyFor != nullptr) m_copyFor->CompleteCopies();
    };
    m_canvas.onReplaced = [this](long) {
        // A new picture, or none: the recording of the old one ends here.
        FinishRecording(Tell::Later);
        UpdateCommands();
    };
    UpdateCommands();
    UpdateStatus();
}

CDriftControls::~CDriftControls() {
    m_canvas.Settle();  // no pass left to run the copy hook
    m_canvas.beforeChange = nullptr;
    m_canvas.onTicked = nullptr;
    m_canvas.onPassShown = nullptr;
    m_canvas.onReplaced = nullptr;
    FinishRecording(Tell::Never);
    ReleaseCopies();  // nothing changes the picture any more
    // Without the window's question (quitting asks it): the files are finished, not dropped.
    for (const std::unique_ptr<RecordSession>& session : m_finishing) (void)session->Wait();
}

bool CDriftControls::OnCommand(unsigned id) {
    switch (id) {
        case ID_ANIM_EXPORT: Export(); return true;
        case ID_ANIM_COPY: Copy(); return true;
        case ID_ANIM_PAUSE: TogglePause(); return true;
        case ID_ANIM_STEP: Step(); return true;
        case ID_ANIM_REVERT: Revert(); return true;
        case ID_ANIM_RECORD: ToggleRecording(); return true;
        default: return false;
    }
}

void CDriftControls::UpdateCommands() {
    const bool picture = m_canvas.HasImage();
    for (const unsigned id : kNeedPicture) m_actions.at(id)->setEnabled(picture);
    m_actions.at(ID_ANIM_REVERT)->setEnabled(picture && !m_document.m_strImagePath.empty());
    m_actions.at(ID_ANIM_RECORD)->setEnabled(picture || m_recording != nullptr);
    // The items say what they will do: no check mark, which next to 再開 or 録画停止 reads
    // as the opposite.
    const auto name = [this](unsigned id, bool changed, const char* text, const char* label) {
        const CommandDef* command = FindCommand(id);
        QAction* action = m_actions.at(id);
        action->setText(QString::fromUtf8(changed ? text : command->text));
        action->setIconText(QString::fromUtf8(changed ? label : command->toolbarLabel));
    };
    name(ID_ANIM_PAUSE, m_canvas.IsPaused(), kResumeText, kResumeLabel);
    name(ID_ANIM_RECORD, m_recording != nullptr, kRecordStopText, kRecordStopLabel);
}

void CDriftControls::UpdateStatus() {
    QStringList parts;
    if (m_canvas.IsPaused()) parts << QString::fromUtf8(kPausedStatus);
    if (m_recording) {
        const double seconds = static_cast<double>(m_recording->Ticks()) * kTickMs / 1000.0;
        parts << QString::fromUtf8(kRecordingStatus).arg(m_recording->Frames()).arg(seconds, 0, 'f', 1);
        if (m_limitingTicks > 0) parts << QString::fromUtf8(kRecordingLimits);
    }
    if (!m_finishing.empty()) parts << QString::fromUtf8(kRecordFinishingStatus).arg(FinishingPercent());
    const QString text = parts.join(QStringLiteral("  "));
    if (m_pane.text() != text) m_pane.setText(text);
    // Nothing shows, not even an empty pane, for a user who never touches these commands.
    m_pane.setVisible(!text.isEmpty());
}

void CDriftControls::Export() {
    if (!m_canvas.HasImage()) return;
    // The picture of this moment, with everything asked of it so far: the drift goes on while
    // the dialog is open.
    m_canvas.Settle();
    const cv::Mat picture = m_canvas.Picture().clone();
    const std::string& opened = m_document.m_strImagePath;
    std::string proposed = ProposeBeside(opened, m_document.Folders().Current(), "png", Exists);
    for (;;) {
        const std::optional<std::string> chosen = askExportPath ? askExportPath(proposed) : std::nullopt;
        if (!chosen || chosen->empty()) return;
        // A refused name: said, then back to the dialog at that name.
        switch (CheckExportPath(*chosen, opened)) {
            case ExportProblem::UnknownType: {
                QStringList known;
                for (const std::string& ext : ExportExtensions()) known << QStringLiteral(".") + QString::fromStdString(ext);
                reportProblem(QString::fromUtf8(kExportUnknownType).arg(Shown(*chosen), known.join(QStringLiteral("、"))));
                proposed = *chosen;
                continue;
            }
            case ExportProblem::OpenedPicture:
                reportProblem(QString::fromUtf8(kExportOpenedPicture).arg(Shown(*chosen)));
                proposed = *chosen;
                continue;
            default: break;
        }
        // No: back to the dialog, at the name that was refused.
        if (Exists(*chosen) && !(confirmReplace && confirmReplace(*chosen))) {
            proposed = *chosen;
            continue;
        }
        const ExportResult result = ExportPicture(picture, *chosen, opened);
        if (result.problem != ExportProblem::None) {
            reportProblem(QString::fromUtf8(kExportFailed).arg(Shown(*chosen), FailureWords(result.failure)));
        } else {
            Say(QString::fromUtf8(kExported).arg(QFileInfo(Shown(*chosen)).fileName()));
        }
        return;
    }
}

void CDriftControls::Copy() {
    if (!m_canvas.HasImage()) return;
    m_canvas.Settle();
    QGuiApplication::clipboard()->setImage(PictureToImage(m_canvas.Picture()));
    Say(QString::fromUtf8(kCopied));
}

void CDriftControls::TogglePause() {
    if (m_canvas.IsPaused()) {
        m_canvas.Resume();
    } else {
        m_canvas.Pause();
    }
    UpdateCommands();
    UpdateStatus();
}

void CDriftControls::Step() { m_canvas.Step(); }

void CDriftControls::Revert() {
    if (!m_canvas.HasImage()) return;
    if (!m_canvas.Revert()) reportProblem(QString::fromUtf8(kRevertFailed).arg(Shown(m_document.m_strImagePath)));
}

void CDriftControls::ToggleRecording() {
    if (m_recording) {
        FinishRecording();
        return;
    }
    if (!m_canvas.HasImage()) return;
    const std::string& opened = m_document.m_strImagePath;
    const std::string proposed = ProposeBeside(opened, m_document.Folders().Current(), "gif", Exists);
    const std::optional<RecordChoice> choice = askRecordPath ? askRecordPath(proposed) : std::nullopt;
    // The dialog's event loop may have ended the picture meanwhile.
    UpdateCommands();
    if (!choice || choice->path.empty() || !m_canvas.HasImage()) return;
    if (SameFile(choice->path, opened)) {
        reportProblem(QString::fromUtf8(kExportOpenedPicture).arg(Shown(choice->path)));
        return;
    }
    if (Exists(choice->path) && !(confirmReplace && confirmReplace(choice->path))) return;
    RecordOptions options;
    options.fullSize = choice->fullSize;
    std::string error;
    Failure failure;
    m_canvas.Settle();
    m_recording = RecordSession::Start(choice->path, options, m_canvas.Picture(), m_canvas.ChangeCount(), error,
                                       RecordQueue::kDefaultBuffers, &failure);
    CopyLater();
    m_limitingTicks = 0;
    UpdateCommands();
    UpdateStatus();
    if (!m_recording) reportProblem(QString::fromUtf8(kRecordStartFailed).arg(Shown(choice->path), FailureWords(failure)));
}

void CDriftControls::OnTicked(bool tick) {
    if (m_recording) {
        // While a pass runs the picture is the worker's, and a tick only counts time.
        const bool busy = m_canvas.Busy();
        const cv::Mat none;
        const RecordSession::TickResult result =
            tick ? m_recording->Tick(busy ? none : m_canvas.Picture(), m_canvas.ChangeCount(), m_canvas.IsPaused(), busy)
                 : m_recording->Shown(m_canvas.Picture(), m_canvas.ChangeCount());
        // Held for a second, so that the note can be read rather than flicker.
        if (result.waited) {
            m_limitingTicks = kLimitingNoteTicks;
        } else if (tick) {
            m_limitingTicks = std::max(0, m_limitingTicks - 1);
        }
        if (!result.ok) {
            // The recording stops; the drift goes on.
            const std::string path = m_recording->Path();
            const Failure failure = m_recording->Failed();
            ReleaseCopies();
            m_recording.reset();  // removes the temporary
            m_limitingTicks = 0;
            UpdateCommands();
            UpdateStatus();
            ReportLater(QString::fromUtf8(kRecordFailed).arg(Shown(path), FailureWords(failure)));
            return;
        }
    }
    UpdateStatus();
}

void CDriftControls::FinishRecording(Tell tell) {
    if (!m_recording) return;
    // The encoder may be far behind the drift: it catches up on its own, and stop returns now.
    // The last frame's copy is made behind it too, or by the canvas's next change (the hook
    // still points here until the file is done).
    m_recording->FinishInBackground(m_canvas.Params().interval, true);
    m_finishing.push_back(std::move(m_recording));
    m_limitingTicks = 0;
    if (tell == Tell::Never) return;
    m_finishingTimer->start();
    UpdateCommands();
    UpdateStatus();
}

void CDriftControls::CopyLater() {
    if (!m_recording) return;
    ReleaseCopies();  // a recording still finishing
    std::lock_guard<std::mutex> lock(m_copyMutex);
    m_recording->DeferCopies(true);
    m_copyFor = m_recording.get();
}

void CDriftControls::ReleaseCopies(const RecordSession* only) {
    // On this thread the picture is as it was pushed: a pass started since has run the hook
    // already, or waits in it for this lock before it changes a pixel.
    std::lock_guard<std::mutex> lock(m_copyMutex);
    if (m_copyFor == nullptr || (only != nullptr && only != m_copyFor)) return;
    m_copyFor->CompleteCopies();
    m_copyFor = nullptr;
}

void CDriftControls::CollectFinished(bool tellNow) {
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        if (!(*it)->Done()) {
            ++it;
            continue;
        }
        RecordSession& session = **it;
        const std::string error = session.Wait();  // done already: only ends its threads
        const std::string path = session.Path();
        const Failure failure = session.Failed();
        const long long ticks = session.Ticks();
        const int frames = session.Frames();
        ReleaseCopies(&session);
        it = m_finishing.erase(it);
        if (error.empty()) {
            Say(QString::fromUtf8(kRecorded).arg(QFileInfo(Shown(path)).fileName(), Length(ticks)).arg(frames));
            continue;
        }
        const QString text = QString::fromUtf8(kRecordFailed).arg(Shown(path), FailureWords(failure));
        if (tellNow) {
            reportProblem(text);
        } else {
            ReportLater(text);
        }
    }
    if (m_finishing.empty()) m_finishingTimer->stop();
}

int CDriftControls::FinishingPercent() const {
    double sum = 0;
    for (const std::unique_ptr<RecordSession>& session : m_finishing) sum += session->Progress();
    return m_finishing.empty() ? 100 : static_cast<int>(sum * 100 / static_cast<double>(m_finishing.size()));
}

void CDriftControls::WaitForFinishing() {
    FinishRecording(Tell::Never);
    ReleaseCopies();  // quitting: the last copy now, not after the preparing thread's wait
    // The commands say the recording is over, whether or not its file is whole yet.
    UpdateCommands();
    UpdateStatus();
    CollectFinished();
    if (m_finishing.empty()) return;
    // The drift would take the processors from the encoder, which yields to it.
    if (!m_canvas.IsPaused()) m_canvas.Pause();
    UpdateCommands();
    UpdateStatus();
    const auto done = [this] {
        return std::all_of(m_finishing.begin(), m_finishing.end(), [](const auto& s) { return s->Done(); });
    };
    const bool written = waitDialog ? waitDialog(done, [this] { return FinishingPercent(); }) : true;
    if (!written) {
        for (const std::unique_ptr<RecordSession>& session : m_finishing) session->Cancel();
        ReleaseCopies();
        m_finishing.clear();
    }
    CollectFinished(true);
    UpdateStatus();
}

void CDriftControls::ReportLater(const QString& text) {
    // Called from inside the canvas (a tick, a pass that showed, a load): a message box's own
    // event loop must not run while the canvas is half-way through, so it waits for ours.
    QMetaObject::invokeMethod(
        this, [this, text] { if (reportProblem) reportProblem(text); }, Qt::QueuedConnection);
}

void CDriftControls::Say(const QString& text) {
    if (say) say(text);
}

QString CDriftControls::Length(long long ticks) {
    // A tick is 20 ms: hundredths are exact, and a short recording does not read as none.
    const long long ms = ticks * kTickMs;
    if (ms < 60000) return QString::fromUtf8(kSeconds).arg(static_cast<double>(ms) / 1000.0, 0, 'f', 2);
    const long long seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool CDriftControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && qobject_cast<QAbstractButton*>(watched) != nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // The button takes the key: Space presses it, as everywhere on the desktop.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fantaro
