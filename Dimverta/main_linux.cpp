// dimverta: the tray application on Linux, in Qt Widgets. An empty main window
// with File and Help menus, and a notification-area icon whose menu sets every
// monitor to 0% .. 100%. Qt's event loop, no timers of its own; a choice's work
// runs on a thread of its own.
#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "brightness_core.h"
#include "reach.h"
#include "single_instance.h"
#include "status_notifier_item.h"
#include "texts.h"
#include "version.h"

static QMainWindow* mainWindow;
static QSystemTrayIcon* trayIcon;
static StatusNotifierItem* lateItem;  // for a watcher that comes after us
static QPointer<QDialog> aboutDialog;
static QThread* choiceThread;                           // the choice being applied
static std::optional<BrightnessPercent> waitingChoice;  // the one made meanwhile
static MONITOR_REACH choiceReach;                       // what the last choice came to
static bool nothingChangedSaid;                         // since a choice last reached a monitor

static QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/icons/dimverta-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme("dimverta", icon);
}

// The dialog units of the About box's template, in pixels of the dialog's font,
// as Windows converts them: a quarter of the average character width, an eighth
// of the character height.
static QRect DialogRect(const QFontMetrics& metrics, int x, int y, int width, int height)
{
    int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int baseY = metrics.height();
    auto horizontal = [baseX](int units) { return (units * baseX + 2) / 4; };
    auto vertical = [baseY](int units) { return (units * baseY + 4) / 8; };
    return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

// Modeless, as a modal box would block the XEmbed icon's window and so its menu.
static void ShowAboutDialog(QWidget* owner)
{
    // One box: the open one comes to the front.
    if (aboutDialog) {
        aboutDialog->raise();
        aboutDialog->activateWindow();
        return;
    }
    auto dialog =
        new QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    aboutDialog = dialog;
    dialog->setWindowTitle(TEXT_ABOUT_CAPTION);
    QFontMetrics metrics(dialog->font());
    dialog->setFixedSize(DialogRect(metrics, 0, 0, 170, 62).size());

    auto icon = new QLabel(dialog);
    QRect iconRect = DialogRect(metrics, 14, 14, 21, 20);
    icon->setGeometry(iconRect);
    icon->setPixmap(ProgramIcon().pixmap(std::min(iconRect.width(), iconRect.height())));
    auto version = new QLabel(TEXT_ABOUT_VERSION, dialog);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DialogRect(metrics, 42, 14, 114, 8));
    auto notice = new QLabel(TEXT_ABOUT_NOTICE, dialog);
    notice->setTextFormat(Qt::PlainText);
    notice->setGeometry(DialogRect(metrics, 42, 26, 114, 8));
    auto ok = new QPushButton(TEXT_ABOUT_OK, dialog);
    ok->setGeometry(DialogRect(metrics, 113, 41, 50, 14));
    ok->setDefault(true);
    ok->setFocus();
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->show();
    dialog->activateWindow();  // takes the keyboard, as a modal box would
}

static void SetToolTip(const QString& text)
{
    trayIcon->setToolTip(text);
    if (lateItem)
        lateItem->SetToolTip(text);
}

// The likely cause, and its fix.
static QString NothingChangedText(const MONITOR_REACH& reach)
{
    if (reach.missing > 0)
        return "The display buses have no device nodes: the i2c-dev module is not loaded. Load it with "
               "\"sudo modprobe i2c-dev\"; the pallumo package loads it at every start.";
    if (reach.denied > 0)
        return "You may not open the display buses (/dev/i2c-*). The pallumo package's udev rule gives them to "
               "the user at the seat: install it, then log out and in again.";
    if (reach.busy > 0)
        return "Other programs held the display buses. Try again in a moment.";
    if (reach.displays == 0)
        return "No external monitor was found on a display bus.";
    return "No monitor answered over DDC/CI. Turn DDC/CI on in the monitor's own menu.";
}

// Once, until a choice reaches a monitor again: as the icon's message where
// there is an icon, else in the window.
static void SayWhyNothingChanged()
{
    if (nothingChangedSaid)
        return;
    nothingChangedSaid = true;
    const QString title = "No monitor changed";
    QString text = NothingChangedText(choiceReach);
    if (lateItem && lateItem->IsRegistered())
        lateItem->ShowMessage(title, text);
    else if (trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon->showMessage(title, text, QSystemTrayIcon::Warning);
    else
        mainWindow->statusBar()->showMessage(text);
}

// A choice's work waits on the monitors (DDC/CI's pauses, other programs'
// locks): it runs off the GUI thread, one choice at a time, so that the window
// and the menus keep answering. A choice made meanwhile replaces any still
// waiting: the last one wins.
static void ApplyChoice(BrightnessPercent percent)
{
    choiceThread = QThread::create([percent] {
        ApplyBrightnessPercent(percent);
        choiceReach = LastMonitorReach();
    });
    QObject::connect(choiceThread, &QThread::finished, choiceThread, [percent] {
        choiceThread->deleteLater();
        choiceThread = nullptr;
        nothingChangedSaid = nothingChangedSaid && choiceReach.set == 0;
        if (choiceReach.set > 0)
            SetToolTip(QString::asprintf(TEXT_VALUE_CHANGED, int(percent)));
        else
            SayWhyNothingChanged();
        if (waitingChoice) {
            BrightnessPercent next = *waitingChoice;
            waitingChoice.reset();
            ApplyChoice(next);
        }
    });
    choiceThread->start();
}

static void OnBrightnessChosen(BrightnessPercent percent)
{
    if (choiceThread)
        waitingChoice = percent;
    else
        ApplyChoice(percent);
}

static void CreateMenuBar(QMainWindow& window)
{
    QMenu* file = window.menuBar()->addMenu(TEXT_MENU_FILE);
    QObject::connect(file->addAction(TEXT_MENU_EXIT), &QAction::triggered, &QApplication::quit);
    QMenu* help = window.menuBar()->addMenu(TEXT_MENU_HELP);
    QObject::connect(help->addAction(TEXT_MENU_ABOUT), &QAction::triggered, [&window] { ShowAboutDialog(&window); });
    for (const char* keys : {"Alt+?", "Alt+/"})
        QObject::connect(new QShortcut(QKeySequence(keys), &window), &QShortcut::activated,
                         [&window] { ShowAboutDialog(&window); });
}

// Without a notification area (GNOME as it comes), the window says so and
// offers the choices itself.
static QWidget* CreateChoicesInWindow(QMainWindow& window)
{
    auto panel = new QWidget(&window);
    auto layout = new QVBoxLayout(panel);
    auto message = new QLabel("No notification area is running, so the icon cannot show: choose here. On GNOME, "
                              "install and enable the AppIndicator extension (gnome-shell-extension-appindicator).",
                              panel);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto choices = new QHBoxLayout();
    for (int i = 0; i <= 10; i++) {
        auto choice = new QPushButton(QString::asprintf(TEXT_TRAY_PERCENT, i * 10), panel);
        QObject::connect(choice, &QPushButton::clicked, [i] { OnBrightnessChosen(BrightnessPercent(i * 10)); });
        choices->addWidget(choice);
    }
    layout->addLayout(choices);
    layout->addStretch();
    window.setCentralWidget(panel);
    return panel;
}

static bool IconShows()
{
    return (lateItem && lateItem->IsRegistered()) || QSystemTrayIcon::isSystemTrayAvailable();
}

// The choices stand in for the icon while no notification area shows it.
static void ShowChoicesWhereNoIcon()
{
    static QWidget* choices;
    bool iconShows = IconShows();
    if (!iconShows && !choices)
        choices = CreateChoicesInWindow(*mainWindow);
    if (choices)
        choices->setVisible(!iconShows);
}

// An XEmbed tray that comes or goes shows or hides a window of Qt's for the
// icon: each window shown or hidden is a moment to look again, once Qt has
// handled it.
class WindowWatch : public QObject
{
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow())
            QMetaObject::invokeMethod(this, ShowChoicesWhereNoIcon, Qt::QueuedConnection);
        return false;
    }
};

// Qt docks the icon in whatever notification area there is at start
// (StatusNotifierItem or XEmbed), and an XEmbed one again whenever one appears.
// Where it chose XEmbed, our own item answers a watcher that comes later, and
// the XEmbed icon stands aside while it is registered.
static void CreateTrayIcon(QMainWindow& window)
{
    auto menu = new QMenu(&window);
    for (int i = 0; i <= 10; i++)
        QObject::connect(menu->addAction(QString::asprintf(TEXT_TRAY_PERCENT, i * 10)), &QAction::triggered,
                         [i] { OnBrightnessChosen(BrightnessPercent(i * 10)); });
    menu->addSeparator();
    QObject::connect(menu->addAction(TEXT_TRAY_ABOUT), &QAction::triggered, [&window] { ShowAboutDialog(&window); });
    QObject::connect(menu->addAction(TEXT_TRAY_EXIT), &QAction::triggered, &QApplication::quit);
    // The symbolic outline where the theme has it: panels recolour it to match.
    QIcon icon = QIcon::fromTheme("dimverta-symbolic", window.windowIcon());
    bool qtTakesWatcher = StatusNotifierHostRunning();
    trayIcon = new QSystemTrayIcon(icon, &window);
    trayIcon->setToolTip(TEXT_TRAY_TIP);
    trayIcon->setContextMenu(menu);
    trayIcon->show();
    if (!qtTakesWatcher && QDBusConnection::sessionBus().isConnected()) {
        lateItem = new StatusNotifierItem(menu, icon, TEXT_TRAY_TIP, &window);
        QObject::connect(lateItem, &StatusNotifierItem::RegisteredChanged, [](bool registered) {
            trayIcon->setVisible(!registered);
            ShowChoicesWhereNoIcon();
        });
    }
}

// --help and --version answer before Qt starts, so that they need no display.
static bool AnswerOption(const char* argument)
{
    if (strcmp(argument, "--help") == 0) {
        fputs("Usage: dimverta [--hidden] [Qt options]\n"
              "An icon in the notification area whose menu sets every monitor to 0% .. 100%\n"
              "of its brightness range through DDC/CI, and a main window with File and Help.\n"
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
    QApplication application(argc, argv);
    application.setDesktopFileName("dimverta");
    QMainWindow window;
    auto showWindow = [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    };
    if (!BecomeFirstInstance(showWindow, &window))
        return 0;  // the first one shows its window
    mainWindow = &window;
    window.setWindowTitle(TEXT_APP_TITLE);
    window.setWindowIcon(ProgramIcon());
    window.resize(640, 400);
    CreateMenuBar(window);
    CreateTrayIcon(window);
    ShowChoicesWhereNoIcon();
    WindowWatch windowWatch;
    application.installEventFilter(&windowWatch);
    // Hidden only where the icon can show: the window is the way in otherwise.
    if (!hidden || !IconShows())
        window.show();
    application.exec();
    // Closing the window ends the program: the icon goes with it, and so does an open About box.
    // A choice under way is finished first, so that no monitor is left half spoken to.
    if (choiceThread) {
        choiceThread->wait();
        delete choiceThread;
    }
    return 0;
}
