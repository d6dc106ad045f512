// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QByteArray>
#include <QString>

#include <string>

#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace fantaro::test {
int RunRecordingChild(const std::string& dir);  // signal_quit_test.cpp
}  // namespace fantaro::test

namespace {

QtMessageHandler g_defaultHandler = nullptr;

// The offscreen platform names what it cannot do (size hints, raising); none of it is ours.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    g_defaultHandler(type, context, message);
}

}  // namespace

// The widget tests need a QApplication but never a screen: the offscreen platform draws into
// memory, so they run the same on a desktop, over ssh and under ctest. The test listing at
// build time runs this too, so nothing here depends on the arguments.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // The C locale: what Qt draws for us must be Japanese whatever the system's language.
    qputenv("LANG", QByteArrayLiteral("C"));
    qputenv("LC_ALL", QByteArrayLiteral("C"));
    // Whatever the program or Qt writes under the user's folders lands in a scratch folder.
    const fantaro::test::TempDir home;
    const QByteArray homePath = QByteArray::fromStdString(home.Path());
    qputenv("HOME", homePath);
    qputenv("XDG_DATA_HOME", homePath + "/data");
    qputenv("XDG_CONFIG_HOME", homePath + "/config");
    qputenv("XDG_CACHE_HOME", homePath + "/cache");
    qputenv("XDG_STATE_HOME", homePath + "/state");
    qputenv("XDG_RUNTIME_DIR", homePath);
    g_defaultHandler = qInstallMessageHandler(QuietHandler);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        QApplication app(argc, argv);
        // A process test starts this program again as the window it watches.
        const QByteArray child = qgetenv("FANTARO_TEST_RECORDING_CHILD");
        result = child.isEmpty() ? RUN_ALL_TESTS() : fantaro::test::RunRecordingChild(child.toStdString());
    }
    return result;
}
