// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core/utils/logger.hpp>

#include "canvas/FantaroDoc.h"
#include "canvas/FantaroView.h"
#include "canvas/History.h"
#include "canvas/HistoryFile.h"
#include "cli/DistinctFiles.h"
#include "cli/HeadlessWnd.h"
#include "cli/OutputFile.h"
#include "cli/RecordArgs.h"
#include "cli/RenderCapture.h"
#include "cli/RenderArgs.h"
#include "panel/PanelControls.h"
#include "pixels/ImageLoad.h"
#include "pixels/PixelBudget.h"
#include "platform/FileName.h"
#include "platform/OutOfMemory.h"
#include "platform/Random.h"
#include "platform/ReplaceFile.h"
#include "record/Recorder.h"

namespace fantaro {

namespace {

int Fail(int status, const std::string& message) {
    std::cerr << "fantaro-render: " << message << std::endl;
    return status;
}

// Why INPUT cannot be a picture before the reader is even asked; empty when it may be one.
// Anything but a regular file is refused here, so that a pipe or a device never blocks the run.
std::string InputProblem(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return Quoted(path) + " is a folder, not a picture";
    if (!S_ISREG(st.st_mode)) return Quoted(path) + " is not a regular file";
    // Said now, not taken for a file that is no picture.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot read " + Quoted(path) + ": " + std::strerror(errno);
    close(fd);
    return {};
}

void ApplyStep(CFantaroView& view, HeadlessWnd& wnd, const RenderStep& step, RenderCapture& capture) {
    switch (step.kind) {
        case StepKind::Parameter: view.SetParam(step.slider->param, step.value); break;
        case StepKind::Ticks:
            for (int i = 0; i < step.value && !view.LastFailure(); ++i) {
                view.OnTimer(ANIMATION_TIMER_ID);
                capture.Tick(view.Picture(), view.ChangeCount());
            }
            break;
        case StepKind::Passes:
            // Every pass moves the change count, and only a pass does at a tick.
            for (int done = 0; done < step.value && !view.LastFailure();) {
                const unsigned long long before = view.ChangeCount();
                view.OnTimer(ANIMATION_TIMER_ID);
                capture.Tick(view.Picture(), view.ChangeCount());
                if (view.ChangeCount() != before) ++done;
            }
            break;
        case StepKind::Filter:
            view.ApplyFilter(step.filter);
            capture.Frame(view.Picture(), view.ChangeCount());
            break;
        case StepKind::Stroke:
            view.OnLButtonDown(step.points.front());
            for (size_t i = 1; i < step.points.size(); ++i) view.OnMouseMove(step.points[i]);
            view.OnLButtonUp(step.points.back());
            capture.Frame(view.Picture(), view.ChangeCount());
            break;
        case StepKind::Canvas: wnd.SetClientSize(step.width, step.height); break;
    }
}

int Render(const RenderArgs& args, const RecordArgs& record) {
    if (const std::string problem = InputProblem(args.input); !problem.empty()) {
        return Fail(kExitInput, problem);
    }
    if (const std::string clash = CheckDistinctFiles(args, record); !clash.empty()) {
        return Fail(kExitUsage, clash);
    }
    if (const std::string bad = MaxPixelsVariableProblem(); !bad.empty() && args.maxPixels == 0) {
        return Fail(kExitUsage, bad);
    }

    const bool fromHistory = IsHistoryFile(args.input);
    if (args.at >= 0 && !fromHistory) {
        return Fail(kExitUsage, "--at needs a history file as INPUT, and " + Quoted(args.input) + " is not one");
    }
    if (fromHistory && record.seeded) {
        return Fail(kExitUsage, "--seed does not go with a history INPUT, which holds its generator's state");
    }
    HistoryConfig config = DefaultHistoryConfig();
    config.worker = !args.history.empty();  // reading one needs no packing
    if (!args.history.empty()) {
        std::string problem;
        config.budgetBytes = HistoryBudget(&problem);
        if (!problem.empty()) std::cerr << "fantaro-render: " << problem << std::endl;
        if (config.budgetBytes == 0) {
            return Fail(kExitUsage, "--history: the history is off (" + std::string(kHistoryBytesVariable) + "=0)");
        }
        // Before the work, as for OUTPUT: a file that cannot be written is known now.
        struct stat folder {};
        const std::string in = ContainingFolder(args.history);
        if (stat(in.empty() ? "." : in.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            return Fail(kExitOutput, "--history " + Quoted(args.history) + ": there is no folder " + Quoted(in));
        }
        if (const std::string why = TargetProblem(args.history); !why.empty()) {
            return Fail(kExitOutput, "--history " + Quoted(args.history) + ": " + why);
        }
    }
    // The canvas as the window has it: a document with the view attached, opened the way the
    // framework opens a file, the parameters at the panel's start values.
    if (record.seeded) ProcessRandom().SetState(record.seed);
    HeadlessWnd wnd;
    CFantaroDoc doc;
    CFantaroView view;
    view.AttachWnd(&wnd);
    doc.AddView(&view);
    SetStartParameters(view);
    OverridePixelBudget(args.maxPixels);
    History history(config);  // after the view: it lets go of the view's onEvent as it goes
    if (fromHistory) {
        // The run goes on from a kept moment, as if it had never stopped; a history it writes
        // keeps what came before that moment and forgets what came after.
        if (const std::string problem = history.Load(args.input); !problem.empty()) {
            return Fail(kExitInput, Quoted(args.input) + ": " + problem);
        }
        const long long at = args.at >= 0 ? args.at : history.LastChange();
        if (at < history.FirstChange() || at > history.LastChange()) {
            return Fail(kExitUsage, "--at " + std::to_string(at) + ": " + Quoted(args.input) + " keeps changes " +
                                        std::to_string(history.FirstChange()) + " to " +
                                        std::to_string(history.LastChange()));
        }
        HistoryMoment moment;
        (void)history.Rebuild(at, moment);
        history.Truncate(at);
        view.Apply(CanvasEvent::MakePicture(CanvasEvent::Kind::Load, std::move(moment.picture)));
        ProcessRandom().SetState(moment.random);
        view.SetParams(moment.params);
        view.SetElapsed(moment.elapsed);
        view.m_penColor = moment.penColor;
        if (!args.history.empty()) history.Attach(view);
    } else {
        if (!args.history.empty()) history.Attach(view);
        QuietStderr quiet;
        doc.OnOpenDocument(args.input);
    }
    if (!view.HasImage()) {
        const LoadReport& why = view.LastLoad();
        if (why.problem == LoadProblem::OutOfMemory) {
            return Fail(kExitFailed, "out of memory while reading " + Quoted(args.input));
        }
        if (why.problem == LoadProblem::TooLarge || why.problem == LoadProblem::NotRead) {
            return Fail(kExitInput, Quoted(args.input) + ": " + LoadProblemText(why));
        }
        return Fail(kExitInput, Quoted(args.input) + " cannot be read as a picture");
    }

    wnd.SetClientSize(view.Picture().cols, view.Picture().rows);
    if (const std::string bad = CheckStrokes(args.steps, view.Picture().cols, view.Picture().rows);
        !bad.empty()) {
        return Fail(kExitUsage, bad);
    }

    if (!record.record.empty()) {
        RecordOptions options;
        options.fullSize = record.fullSize;
        const cv::Size size(view.Picture().cols, view.Picture().rows);
        if (const std::string why = Recorder::SizeProblem(record.record, size, options); !why.empty()) {
            return Fail(kExitUsage, "cannot record " + Quoted(record.record) + ": " + why);
        }
    }

    // The output's folder and format are checked before the work, not after it.
    OutputFile output(args.output);
    if (const std::string problem = output.Prepare(); !problem.empty()) {
        return Fail(kExitOutput, problem);
    }

    RenderCapture capture(record);
    if (const std::string problem = capture.Open(); !problem.empty()) {
        return Fail(kExitOutput, problem);
    }

    // The canvas catches what an edit or a pass throws and keeps it; a recording's failure
    // is the capture's. Anything else here is one of the two.
    const auto failed = [&args](bool outOfMemory, const std::string& what) {
        if (outOfMemory) return Fail(kExitFailed, "out of memory while rendering " + Quoted(args.input));
        return Fail(kExitFailed, "rendering " + Quoted(args.input) + " failed: " + Quoted(what));
    };
    try {
        for (size_t i = 0; i < args.steps.size() && capture.Error().empty(); ++i) {
            capture.At(i, view.Picture(), view.ChangeCount());
            ApplyStep(view, wnd, args.steps[i], capture);
            if (const auto& failure = view.LastFailure()) return failed(failure->outOfMemory, failure->what);
        }
        capture.At(args.steps.size(), view.Picture(), view.ChangeCount());
    } catch (const std::exception& e) {
        return failed(IsOutOfMemory(e), FailureText(e));
    }

    if (const std::string problem = capture.Finish(view.Params().interval); !problem.empty()) {
        return Fail(kExitOutput, problem);
    }
    if (const std::string problem = output.Commit(view.Picture()); !problem.empty()) {
        return Fail(kExitOutput, problem);
    }
    if (!args.history.empty()) {
        history.SetTail(view.Params(), view.Elapsed());
        if (const std::string problem = history.Save(args.history); !problem.empty()) {
            return Fail(kExitOutput, "--history " + Quoted(args.history) + ": " + problem);
        }
    }
    return kExitDone;
}

}  // namespace

int RenderMain(int argc, char** argv) {
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // Past a file size limit, writes fail and are reported instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    ReplaceFile::RemoveTemporariesOnSignals();
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
        const RecordSplit split = SplitRecordArgs(args);
        const ParseResult parsed = ParseRenderArgs(split.rest);
        if (parsed.help) {
            std::cout << RenderUsage() << RecordUsage();
            return kExitDone;
        }
        if (!parsed.error.empty()) return Fail(kExitUsage, parsed.error);
        if (!split.error.empty()) return Fail(kExitUsage, split.error);
        return Render(parsed.args, split.args);
    } catch (const std::bad_alloc&) {
        return Fail(kExitFailed, "out of memory");
    } catch (const std::exception& e) {
        return Fail(kExitFailed, Quoted(e.what()));
    }
}

}  // namespace fantaro
