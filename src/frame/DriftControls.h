// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QTimer;
class QWidget;

namespace fantaro {

class CFantaroDoc;
class CFantaroView;
class RecordSession;

// Texts of the animation commands' questions and answers; %1 is a file name.
inline constexpr const char* kExportTitle = "画像の書き出し";
inline constexpr const char* kRecordTitle = "録画";
inline constexpr const char* kExportFilter = "画像ファイル (%1)";
inline constexpr const char* kExportReplaceQuestion = "%1 は既に存在します。\n置き換えますか?";
inline constexpr const char* kExportUnknownType = "%1 には書き出せません。\n拡張子を %2 のどれかにしてください。";
inline constexpr const char* kExportOpenedPicture = "%1 は開いている画像なので、上書きできません。\n別の名前を指定してください。";
inline constexpr const char* kExportFailed = "%1 を書き出せませんでした。\n%2";
inline constexpr const char* kRevertFailed = "%1 を読み込めませんでした。\n画像はそのままです。";
inline constexpr const char* kRecordFilters =
    "GIF アニメーション (*.gif);;WebP アニメーション (*.webp);;APNG (*.apng *.png);;MP4 動画 (*.mp4)";
inline constexpr const char* kRecordFullSize = "元の大きさのまま録画する(&F)";
inline constexpr const char* kRecordSpan = "範囲(&A):";
inline constexpr const char* kRecordStartFailed = "%1 に録画できませんでした。\n%2";
inline constexpr const char* kRecordFailed = "%1 に録画できなくなったため、録画を停止しました。\n%2";
inline constexpr const char* kRecordFinishingStatus = "録画を書き出しています… %1%";
inline constexpr const char* kRecordFinishingQuit =
    "録画を書き出しています。書き出しが終わると終了します。\n中止すると、書き出し中の録画は保存されません。";
inline constexpr const char* kRecordFinishingCancel = "中止して終了";

// The animation menu's commands on the canvas: export, copy, pause, step, revert and
// recording, with their enabled and checked states and the status-bar pane that shows the
// pause and the recording. The questions go through the functions below, so that tests can
// answer them; they start as the real dialogs. The frame owns it and ends it before the canvas.
class CDriftControls : public QObject {
    Q_OBJECT
public:
    CDriftControls(QWidget& window, CFantaroDoc& document, CFantaroView& canvas,
                   const std::map<unsigned, QAction*>& actions, QLabel& pane);
    ~CDriftControls() override;

    // True when id is one of the animation commands.
    bool OnCommand(unsigned id);
    // Enabled and checked states from the canvas.
    void UpdateCommands();
    // Finishes a running recording: stop, New, Open, a drop, quitting. A failure is told now,
    // or from the event loop once the current event is done (when called from inside the
    // canvas), or not at all (the window is going).
    enum class Tell { Now, Later, Never };
    // The file is finished behind the drift: this returns at once, the status bar shows the
    // progress, and a failure is told when it comes.
    void FinishRecording(Tell tell = Tell::Now);
    [[nodiscard]] const RecordSession* Recording() const { return m_recording.get(); }
    // Recordings still being written after they were stopped.
    [[nodiscard]] size_t Finishing() const { return m_finishing.size(); }
    // Before the window goes: waits for the recordings being written, with a progress dialog
    // whose cancel drops them (nothing is left of them). The drift pauses meanwhile.
    void WaitForFinishing();
    // The dialog: true when the recordings were written, false when the user cancelled.
    // Starts as the real dialog, polling done() and progress().
    std::function<bool(const std::function<bool()>& done, const std::function<int()>& progress)> waitDialog;
    // Space presses a focused button instead of pausing: install on each such button.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The save dialog: the proposed path in, the chosen one out; nullopt on cancel.
    std::function<std::optional<std::string>(const std::string& proposed)> askExportPath;
    // Before an existing file is replaced, with the exact path that would be written.
    std::function<bool(const std::string& path)> confirmReplace;
    struct RecordChoice {
        std::string path;
        bool fullSize = false;
    };
    std::function<std::optional<RecordChoice>(const std::string& proposed)> askRecordPath;
    // A failure, in the words shown to the user.
    std::function<void(const QString& text)> reportProblem;
    // What a command just did, for the status bar.
    std::function<void(const QString& text)> say;

    // A recording's length as the status bar says it: "4.24 秒", or "1:05" from a minute on.
    [[nodiscard]] static QString Length(long long ticks);

private:
    void Export();
    void Copy();
    void TogglePause();
    void Step();
    void Revert();
    void ToggleRecording();
    // After a tick, or (tick false) after a pass from the worker showed between ticks.
    void OnTicked(bool tick = true);
    void UpdateStatus();
    // Drops the recordings that are written, telling any failure now or from the event loop.
    void CollectFinished(bool tellNow = false);
    [[nodiscard]] int FinishingPercent() const;
    // reportProblem, from the event loop once the current event is done.
    void ReportLater(const QString& text);
    void Say(const QString& text);
    // The recording's frames are copied where the canvas next changes (its worker, mostly);
    // Release makes the last copy here, if still to make, and lets the recording (only that
    // one, if given) go.
    void CopyLater();
    void ReleaseCopies(const RecordSession* only = nullptr);

    QWidget& m_window;
    CFantaroDoc& m_document;
    CFantaroView& m_canvas;
    std::map<unsigned, QAction*> m_actions;
    QLabel& m_pane;
    std::unique_ptr<RecordSession> m_recording;
    std::vector<std::unique_ptr<RecordSession>> m_finishing;
    QTimer* m_finishingTimer = nullptr;
    int m_limitingTicks = 0;  // the encoder held a tick back this recently: the pane says so
    std::mutex m_copyMutex;                 // held by whoever copies for m_copyFor
    RecordSession* m_copyFor = nullptr;     // the recording whose frames wait for a copy
};

// The record dialog (the file, its format by extension, the size choice); with spans, a choice
// among them too, whose index goes to *span. nullopt on cancel.
[[nodiscard]] std::optional<CDriftControls::RecordChoice> AskRecordPath(QWidget* parent, const std::string& proposed,
                                                                       const QStringList& spans = {},
                                                                       int* span = nullptr);

}  // namespace fantaro
