// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QProgressDialog;
class QSlider;
class QStatusBar;
class QTimer;
class QToolBar;
class QWidget;

namespace fantaro {

class CFantaroDoc;
class CFantaroView;
class History;
class SessionJournal;
class HistoryRecording;
class TickLog;
struct HistoryMoment;

// The drift's history in the window: it keeps what the canvas does, steps back and forward one
// change, shows any kept moment from the timeline on the animation toolbar (a quick preview
// while the handle moves, the exact picture once it stops), and saves and opens history files.
// A past moment is shown by restoring it on the canvas (paused), so exporting, copying and
// recording act on it; going on from there forgets the later history, as an undo stack does.
class CHistoryControls : public QObject {
    Q_OBJECT
public:
    CHistoryControls(QWidget& window, CFantaroDoc& document, CFantaroView& canvas,
                     const std::map<unsigned, QAction*>& actions, QToolBar& bar, QStatusBar& status);
    ~CHistoryControls() override;
    // True when id is one of the history's commands.
    bool OnCommand(unsigned id);
    // After every tick of the canvas: the timeline follows the kept extent.
    void OnTicked();
    void UpdateCommands();
    [[nodiscard]] History& Kept() const { return *m_history; }
    [[nodiscard]] QSlider* Timeline() const { return m_timeline; }
    // The change shown when it is a past one; nullopt while the canvas is at the newest.
    [[nodiscard]] std::optional<long long> ShownChange() const;
    // Shows a kept moment exactly, as the timeline does when its handle stops. False when the
    // change is not kept.
    bool Show(long long change);
    // Opens a history file and goes on from its last moment, as 履歴を開く... does; a file that
    // is none is refused with a message.
    bool OpenFile(const std::string& path);
    // Called when the history paused the drift or put a picture on the canvas: the frame
    // updates the other commands.
    std::function<void()> onChanged;
    // The file dialogs and the problem box, replaceable by tests; nullopt on cancel.
    std::function<std::optional<std::string>(const std::string& proposed)> askSavePath;
    std::function<std::optional<std::string>()> askOpenPath;
    std::function<void(const QString& text)> reportProblem;
    // The record dialog of 履歴から録画...: the file, the size, and the span (the last 30 s up to
    // the moment shown, or the whole history); nullopt on cancel.
    struct RecordChoice {
        std::string path;
        bool fullSize = false;
        bool whole = false;
    };
    std::function<std::optional<RecordChoice>(const std::string& proposed)> askRecordPath;
    std::function<bool(const std::string& path)> confirmReplace;
    // A recording from the history runs on its own thread until its progress shows it done.
    [[nodiscard]] bool RecordingFromHistory() const { return m_recording != nullptr; }

private:
    void Back();
    void Forward();
    void Save();
    void Open();
    void ResumeSession();
    // Puts an opened or restored history on the canvas at its last moment.
    bool Adopt(std::unique_ptr<History> loaded);
    void SyncJournal();
    void OnEvent();
    void ShowMomentText(long long change);
    void UpdateTimeline();
    void Restore(const HistoryMoment& moment);
    void RecordFromHistory();
    void PollRecording();
    // A tick or a pass shown between ticks, as the live recording is told of it.
    void LogCall(bool shown);

    QWidget& m_window;
    CFantaroDoc& m_document;
    CFantaroView& m_canvas;
    std::map<unsigned, QAction*> m_actions;
    QStatusBar& m_status;
    std::unique_ptr<History> m_history;
    std::unique_ptr<SessionJournal> m_journal;
    bool m_journalTold = false;
    std::string m_previous;  // the newest session file of an earlier run, found at start
    QSlider* m_timeline = nullptr;
    long long m_shown = -1;   // the past change shown, -1 at the newest
    bool m_settingTimeline = false;
    qint64 m_lastRebuildMs = 0;  // the last rebuild while dragging: too slow, previews instead
    std::function<void()> m_previousTicked;
    std::function<void()> m_previousPassShown;
    std::function<void()> m_previousBeforeChange;
    std::unique_ptr<TickLog> m_ticks;
    std::unique_ptr<HistoryRecording> m_recording;
    QProgressDialog* m_progress = nullptr;
    QTimer* m_recordTimer = nullptr;
};

}  // namespace fantaro
