// SPDX-License-Identifier: GPL-3.0-or-later
#include "canvas/DocumentFile.h"

#include <cerrno>

#include <sys/stat.h>

#include "canvas/FantaroDoc.h"
#include "platform/FileName.h"
#include "platform/ReplaceFile.h"

namespace fantaro {

// A name that is only the extension does not count. The tail is compared after Lowered.
bool IsDocumentFile(const std::string& path) {
    const std::string ext = kDocumentExtension;
    return path.size() > ext.size() && Lowered(path.substr(path.size() - ext.size())) == ext;
}

SaveTarget InspectSaveTarget(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link counts as Occupied even when it points at an empty
    // file. Any stat error other than ENOENT is treated as Occupied too.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SaveTarget::Missing : SaveTarget::Occupied;
    return S_ISREG(st.st_mode) && st.st_size == 0 ? SaveTarget::EmptyFile : SaveTarget::Occupied;
}

bool WriteEmptyDocument(const std::string& path) {
    ReplaceFile file(path, "save", false);
    // Commit runs only when OpenNamed returned no error text. Empty text means success.
    return file.OpenNamed().empty() && file.Commit().empty();
}

bool CFantaroDoc::DoFileSave(const SaveAsPrompt& askPath) {
    // The document's own file is rewritten without a question only while it is one of ours.
    const std::string& own = GetPathName();
    // The own file is rewritten only while it has our extension and is missing or empty.
    if (IsDocumentFile(own) && InspectSaveTarget(own) != SaveTarget::Occupied) {
        if (WriteEmptyDocument(own)) return true;
        // After a failed rewrite the user is asked for another name.
        if (m_reportSaveProblem) m_reportSaveProblem(own, SaveProblem::WriteFailed);
    }
    if (!askPath) return false;
    std::string suggested = GetTitle();
    const auto dot = suggested.find_last_of('.');
    // Only the last extension is cut, and a leading dot is kept: "photo.png" becomes "photo.fntr",
    // ".hidden" becomes ".hidden.fntr".
    if (dot != std::string::npos && dot != 0) suggested.erase(dot);
    suggested += kDocumentExtension;
    for (;;) {
        const std::optional<std::string> chosen = askPath(suggested);
        // Cancelling, or giving an empty name, ends the save with false.
        if (!chosen || chosen->empty()) return false;
        std::string target = *chosen;
        // Whatever name was typed, what we write is a document file, never a picture; the
        // questions below name that file.
        if (!IsDocumentFile(target)) target += kDocumentExtension;
        const SaveTarget state = InspectSaveTarget(target);
        std::optional<SaveProblem> problem;
        if (state == SaveTarget::Occupied) {
            problem = SaveProblem::NotAnEmptyDocument;
        } else if (state == SaveTarget::EmptyFile && m_confirmReplace && !m_confirmReplace(target)) {
            continue;
        } else if (WriteEmptyDocument(target)) {
            SetPathName(target);
            return true;
        } else {
            problem = SaveProblem::WriteFailed;
        }
        if (!m_reportSaveProblem) return false;
        m_reportSaveProblem(target, *problem);
        // With no reporter the save ends. Otherwise the user is asked again, offered the rejected
        // file's base name.
        suggested = BaseNameOf(target);
    }
}

}  // namespace fantaro
