// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/Wording.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>

#include "frame/Commands.h"
#include "pixels/ImageLoad.h"
#include "pixels/PictureCodec.h"
#include "platform/ModuleLoader.h"

namespace fantaro {

namespace {

struct ErrnoWords {
    int err;
    const char* words;
};
// Pairs errno values with the window's Japanese wording. SystemWords searches the table front to
// back, so where two constants share a value, the first row wins.
constexpr ErrnoWords kErrnoWords[] = {
    {ENOENT, "ファイルまたはフォルダがありません"},
    {EACCES, "アクセスが許可されていません"},
    {EPERM, "この操作は許可されていません"},
    {ENOSPC, "ディスクがいっぱいです"},
    {EDQUOT, "ディスクの使用量の上限に達しています"},
    {EFBIG, "ファイルが大きすぎます"},
    {EROFS, "読み取り専用の場所です"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {ENOTDIR, "途中にフォルダではないものがあります"},
    {EISDIR, "フォルダです"},
    {EEXIST, "同じ名前のものが既にあります"},
    {EIO, "読み書きの途中で装置がエラーを返しました"},
    {ENOMEM, "メモリが足りません"},
    {EMFILE, "開いているファイルが多すぎます"},
    {ENFILE, "システムで開いているファイルが多すぎます"},
    {EXDEV, "別のファイル システムをまたいでは移せません"},
    {ELOOP, "シンボリック リンクが多すぎるか、循環しています"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "実行中のファイルです"},
    {EINVAL, "名前または設定が正しくありません"},
    {ENXIO, "装置がありません"},
    {ENODEV, "装置がありません"},
    {EAGAIN, "いまは使えません。後でもう一度試してください"},
    {EINTR, "中断されました"},
    {EPIPE, "書き込み先が閉じられました"},
    {ESTALE, "ネットワーク上のファイルが古くなっています"},
    {EOPNOTSUPP, "この場所ではできない操作です"},
};

// A path as the user sees it: decoded from the local file-name encoding and written with the
// platform's separators.
QString Shown(const std::string& path) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
}

}  // namespace

QString SystemWords(int err) {
    for (const ErrnoWords& known : kErrnoWords) {
        if (known.err == err) return QString::fromUtf8(known.words);
    }
    // Any errno that is not in the table is shown by its number through kSystemErrorNumber.
    return QString::fromUtf8(kSystemErrorNumber).arg(err);
}

QString FailureWords(const Failure& failure) {
    // An err of zero means there is no system reason. system stays empty, and each case falls back
    // to its own generic words.
    const QString system = failure.err != 0 ? SystemWords(failure.err) : QString();
    switch (failure.kind) {
        case Failure::Kind::None: return {};
        case Failure::Kind::Unsupported: return QString::fromUtf8(kReasonUnsupported);
        case Failure::Kind::NoModule:
            if (failure.path.empty()) return QString::fromUtf8(kReasonNoModule);
            return QString::fromUtf8(kReasonModuleMissing).arg(Shown(failure.path));
        case Failure::Kind::NotAFile: return QString::fromUtf8(kReasonNotAFile);
        case Failure::Kind::Folder:
            // A folder failure names the folder, then gives the reason. The unknown-reason words
            // stand in when there is no errno.
            return QString::fromUtf8(kReasonFolder).arg(Shown(failure.path), system.isEmpty() ? QString::fromUtf8(kReasonUnknown) : system);
        case Failure::Kind::Write:
            return system.isEmpty() ? QString::fromUtf8(kReasonWrite) : system;
        case Failure::Kind::Encode:
            return system.isEmpty() ? QString::fromUtf8(kReasonEncode)
                                    : QString::fromUtf8(kReasonEncodeSystem).arg(system);
        case Failure::Kind::Memory: return QString::fromUtf8(kReasonMemory);
        case Failure::Kind::Resized: return QString::fromUtf8(kReasonResized);
        case Failure::Kind::TooSmall: return QString::fromUtf8(kReasonTooSmall);
        // Other, and any value outside the named kinds, ends below the switch: the system's words
        // if there are any, otherwise the unknown reason.
        case Failure::Kind::Other: break;
    }
    return system.isEmpty() ? QString::fromUtf8(kReasonUnknown) : system;
}

QString LoadWords(const LoadReport& report) {
    switch (report.problem) {
        case LoadProblem::None: return QString::fromUtf8(kIdleMessage);
        case LoadProblem::TooLarge:
            // The arguments fill the message's placeholders in order: width, height, then the
            // limit.
            return QString::fromUtf8(kPictureTooLarge).arg(report.width).arg(report.height).arg(report.limit);
        case LoadProblem::OutOfMemory: return QString::fromUtf8(kPictureOutOfMemory);
        case LoadProblem::NoCodecs: {
            QStringList places;
            // Every place the picture module is looked for is listed, so the user can see where it
            // is expected.
            for (const std::string& place : ModuleCandidates(kPictureModuleFile, kPictureModuleVariable)) {
                places << Shown(place);
            }
            return QString::fromUtf8(kPictureNoCodecs).arg(places.join(QStringLiteral("、")));
        }
        case LoadProblem::NotRead: return QString::fromUtf8(kPictureNotRead).arg(QString::fromStdString(report.format));
        case LoadProblem::Unreadable: break;
    }
    // An unreadable file with a system error is worded by that error. Without one, knownFormat
    // chooses between a damaged file of a known format and an unknown format.
    if (report.err != 0) return QString::fromUtf8(kPictureNotOpened).arg(SystemWords(report.err));
    return QString::fromUtf8(report.knownFormat ? kPictureDamaged : kPictureUnknownFormat);
}

}  // namespace fantaro
