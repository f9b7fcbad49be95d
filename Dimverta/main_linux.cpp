// SPDX-License-Identifier: MIT
// dimverta: the tray application on Linux, in Qt Widgets. A main window with
// File and Help menus, and a notification-area icon whose menu sets every
// monitor to 0% .. 100%. main() reads the options and wires the parts.
#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "desk.h"
#include "main_window.h"
#include "screens_service.h"
#include "single_instance.h"
#include "texts.h"
#include "tray.h"
#include "version.h"

// --help and --version answer before Qt starts, so that they need no display.
static bool AnswerOption(const char* argument)
{
    if (strcmp(argument, "--help") == 0) {
        fputs("Usage: dimverta [--hidden] [Qt options]\n"
              "An icon in the notification area whose menu sets every screen to 0% .. 100%\n"
              "of its brightness range (monitors through DDC/CI, a laptop's panel through its\n"
              "backlight), and a main window that lists the screens, with File and Help.\n"
              "\n"
              "  --hidden   start with the icon only, where a notification area runs (autostart)\n"
              "  --help     show this text\n"
              "  --version  show the version\n"
              "\n"
              "See dimverta(1).\n",
              stdout);
        return true;
    }
    if (strcmp(argument, "--version") == 0) {
        fputs("dimverta " VERSION_RELEASE "\n", stdout);
        return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    bool hidden = false;
    for (int i = 1; i < argc; i++) {
        if (AnswerOption(argv[i]))
            return 0;
        hidden = hidden || strcmp(argv[i], "--hidden") == 0;
    }
    QVariantMap platformData = LaunchPlatformData();
    QApplication application(argc, argv);
    application.setDesktopFileName(TEXT_APP_ID);
    application.setOrganizationName(TEXT_APP_ID);  // the settings' folder in ~/.config
    SingleInstance instance(nullptr);
    if (!instance.BecomeFirst(platformData))
        return 0;  // the first one shows its window
    // What sets the screens, then what shows them: the desk outlives the window.
    Desk desk(nullptr);
    new ScreensService(&desk);  // pallumo's sets and steps, while we run
    MainWindow window(&desk);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &window, &MainWindow::Present);

    // The symbolic outline where the theme has it: panels recolour it to match.
    // The tooltip names the program, as Linux tray icons do, until a choice says what it did.
    Tray tray(window.CreateTrayMenu(), QIcon::fromTheme(TEXT_APP_ID "-symbolic", window.windowIcon()), TEXT_APP_TITLE,
              nullptr);
    window.SetTray(&tray);
    // The bus's answers come within the first turns of the event loop; until then
    // the window offers no choices of its own, and a hidden start shows nothing.
    bool waitingToShow = hidden;
    auto shownChanged = [&window, &waitingToShow](bool shown) {
        window.ShowChoices(!shown);
        window.OnIconShown(shown);
        if (waitingToShow && !shown)
            window.show();  // hidden only where the icon can show: the window is the way in otherwise
        waitingToShow = false;
    };
    if (tray.IsKnown())
        shownChanged(tray.IsShown());
    QObject::connect(&tray, &Tray::ShownChanged, &window, shownChanged);
    // Where a monitor that is there took no level, the tooltip says how many did; the window says which did not.
    QObject::connect(&desk, &Desk::ValueChanged, &tray, [&tray](int percent, int reached, int screens) {
        QString text = QString::asprintf(TEXT_VALUE_CHANGED " %%", percent);
        if (reached < screens)
            text += QString(" on %1 of %2 screens").arg(reached).arg(screens);
        tray.SetToolTip(text);
    });
    QObject::connect(&desk, &Desk::ValueUnknown, &tray, [&tray] { tray.SetToolTip(TEXT_APP_TITLE); });
    // As the icon's message where something shows it; else in the tooltip, as one
    // sentence, and in the window's status bar, which holds a line: the window's
    // body says why.
    QObject::connect(&desk, &Desk::NothingChanged, &tray, [&](const QString& title, const QString& text) {
        if (tray.ShowMessage(title, text))
            return;
        tray.SetToolTip(title + ": " + text.left(1).toLower() + text.mid(1));
        window.ShowStatus(title);
    });
    // A left click shows the window, or hides it, as Linux tray programs do; the
    // menu stays on the right button. The wheel steps every screen.
    QObject::connect(&tray, &Tray::Activated, &window, &MainWindow::ShowOrHide);
    QObject::connect(&tray, &Tray::Scrolled, &desk, &Desk::Scroll);
    // Hidden to its icon, the window's end is no reason to stop: File -> Exit and the icon's Exit are.
    application.setQuitOnLastWindowClosed(false);

    if (!hidden)
        window.show();
    return application.exec();
}
