// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bus_names.h"
#include "desk_events.h"
#include "plasma_screens.h"
#include "resource.h"
#include "settings.h"
#include "texts.h"
#include "verdicts.h"

namespace {

// Plasma's own service that moves every screen with the laptop's.
const char plasmaBrightness[] = "org.kde.ScreenBrightness";
const char plasmaRefused[] = "KDE Plasma, which owns the screens here, took no level.";
// In ~/.config/dimverta/dimverta.conf.
const char followingKey[] = "followLaptopScreen";
const char keepLevelsKey[] = "keepLevels";
// Well inside logind's longest delay of a sleep (InhibitDelayMaxSec, 5 s by default).
const int sleepReadMs = 2000;

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {ICON_SIZES})
        icon.addFile(QString(":/icons/dimverta-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(TEXT_APP_ID, icon);
}

// The dialog units of the About box's template, in pixels of the dialog's font,
// as Windows converts them: a quarter of the average character width, an eighth
// of the character height.
QRect DialogRect(const QFontMetrics& metrics, int x, int y, int width, int height)
{
    int baseX = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int baseY = metrics.height();
    auto horizontal = [baseX](int units) { return (units * baseX + 2) / 4; };
    auto vertical = [baseY](int units) { return (units * baseY + 4) / 8; };
    return QRect(horizontal(x), vertical(y), horizontal(width), vertical(height));
}

}  // namespace

MainWindow::MainWindow()
{
    setWindowTitle(TEXT_APP_TITLE);
    setWindowIcon(ProgramIcon());
    resize(640, 400);

    QMenu* file = menuBar()->addMenu(TEXT_MENU_FILE);
    connect(file->addAction(TEXT_MENU_EXIT), &QAction::triggered, &QApplication::quit);
    QMenu* help = menuBar()->addMenu(TEXT_MENU_HELP);
    connect(help->addAction(TEXT_MENU_ABOUT), &QAction::triggered, this, &MainWindow::ShowAbout);
    for (const char* keys : {"Alt+?", "Alt+/"})
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, &MainWindow::ShowAbout);

    auto central = new QWidget(this);
    body = new QVBoxLayout(central);
    // One slider for every screen: the arrows move it by 1 %, Page Up and Page Down by 10 %.
    auto level = new QHBoxLayout();
    auto sliderLabel = new QLabel("&Brightness:", central);
    slider = new QSlider(Qt::Horizontal, central);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(CHOICE_STEP);
    slider->setAccessibleName("Brightness");
    sliderLabel->setBuddy(slider);
    sliderValue = new QLabel(central);
    sliderValue->setMinimumWidth(sliderValue->fontMetrics().horizontalAdvance("100 %"));
    connect(slider, &QSlider::valueChanged, this, [this](int percent) {
        sliderValue->setText(QString("%1 %").arg(percent));
        Choose(percent);
    });
    level->addWidget(sliderLabel);
    level->addWidget(slider, 1);
    level->addWidget(sliderValue);
    body->addLayout(level);
    problem = new QLabel(central);
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->hide();
    body->addWidget(problem);
    screensList = new QLabel("Screens:", central);
    screensList->setTextFormat(Qt::PlainText);
    body->addWidget(screensList);
    body->addStretch();
    setCentralWidget(central);
    // Where a choice that reached no screen says so, in a label: one that screen readers read.
    statusMessage = new QLabel(this);
    statusBar()->addWidget(statusMessage, 1);

    // The icon's menu and the window offer the same choices; the one the screens
    // are at is marked, and none where they are at different levels.
    auto group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < CHOICE_COUNT; i++) {
        int percent = i * CHOICE_STEP;
        auto choice = new QAction(QString::asprintf(TEXT_TRAY_PERCENT, percent), group);
        choice->setCheckable(true);
        connect(choice, &QAction::triggered, this, [this, percent] { Choose(percent); });
        choices.append(choice);
    }

    PANEL found;
    if (FindPanel(&found))
        panel = found;
    worker = new ScreensWorker(panel ? panel->backlight : std::string(), this);
    plasma = new PlasmaScreens(this);
    connect(plasma, &PlasmaScreens::Changed, this, &MainWindow::MarkLevel);
    connect(worker, &ScreensWorker::Applied, this, &MainWindow::OnApplied);
    events = new DeskEvents(panel ? panel->backlight : std::string(), this);
    connect(events, &DeskEvents::DeskChanged, this, &MainWindow::OnDeskChanged);
    settings = new Settings(this);
    // Once, where the person looks and where a terminal shows it.
    connect(settings, &Settings::Unkept, this, [this](const QString& text) {
        fprintf(stderr, "dimverta: %s\n", (text.left(1).toLower() + text.mid(1)).toLocal8Bit().constData());
        ShowStatus(text);
    });
    settings->Check();
    keepLevels = settings->Value(keepLevelsKey, true);
    QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                         SLOT(OnPrepareForSleep(bool)));
    TakeSleepDelay();
    connect(worker, &ScreensWorker::SleepReadDone, this, &MainWindow::LetSleep);
    connect(events, &DeskEvents::PanelChanged, this, &MainWindow::OnPanelChanged);
    if (panel) {
        follow = new QAction("Follow the laptop screen", this);
        follow->setCheckable(true);
        follow->setChecked(settings->Value(followingKey, false));
        connect(follow, &QAction::toggled, this, [this](bool on) {
            worker->SetFollowing(on && !plasmaFollows);
            settings->SetValue(followingKey, on);
        });
        WatchPlasma();
    }
}

// Plasma 6.2 and later moves every screen with the laptop's own: while its
// service is on the session bus, dimverta follows nothing and the entry goes,
// and it comes back, as the person left it, when the service goes. Asked
// without waiting for the answer; until it comes, nothing is followed.
void MainWindow::WatchPlasma()
{
    SetPlasmaFollows(true);
    WatchBusName(plasmaBrightness, this, [this](const QString& owner) { SetPlasmaFollows(!owner.isEmpty()); });
}

void MainWindow::SetPlasmaFollows(bool follows)
{
    plasmaFollows = follows;
    follow->setVisible(!follows);
    if (followSeparator)
        followSeparator->setVisible(!follows);
    worker->SetFollowing(!follows && follow->isChecked());
}

// The program's end: the icon goes with it, and so does an open About box. A run
// under way is finished first (the worker's end), so that no monitor is left half spoken to.
MainWindow::~MainWindow() = default;

QMenu* MainWindow::CreateTrayMenu()
{
    auto menu = new QMenu(this);
    menu->addActions(choices);
    menu->addSeparator();
    if (follow) {
        menu->addAction(follow);
        followSeparator = menu->addSeparator();
        followSeparator->setVisible(follow->isVisible());
    }
    connect(menu->addAction(TEXT_TRAY_ABOUT), &QAction::triggered, this, &MainWindow::ShowAbout);
    connect(menu->addAction(TEXT_TRAY_EXIT), &QAction::triggered, &QApplication::quit);
    return menu;
}

// Without a notification area (GNOME as it comes), the window says so and
// offers the choices itself.
void MainWindow::ShowChoices(bool show)
{
    if (show && !choicesPanel) {
        choicesPanel = new QWidget(this);
        auto layout = new QVBoxLayout(choicesPanel);
        auto message = new QLabel("No notification area is running, so the icon cannot show: choose here. On GNOME, "
                                  "install and enable the AppIndicator extension (gnome-shell-extension-appindicator).",
                                  choicesPanel);
        message->setWordWrap(true);
        layout->addWidget(message);
        auto buttons = new QHBoxLayout();
        for (QAction* choice : choices) {
            auto button = new QPushButton(choice->text(), choicesPanel);
            connect(button, &QPushButton::clicked, choice, &QAction::trigger);
            buttons->addWidget(button);
        }
        layout->addLayout(buttons);
        if (follow) {
            auto following = new QCheckBox(follow->text(), choicesPanel);
            following->setChecked(follow->isChecked());
            connect(following, &QCheckBox::toggled, follow, &QAction::setChecked);
            connect(follow, &QAction::toggled, following, &QCheckBox::setChecked);
            following->setVisible(follow->isVisible());
            connect(follow, &QAction::changed, following,
                    [this, following] { following->setVisible(follow->isVisible()); });
            layout->addWidget(following);
        }
        layout->addStretch();
        body->insertWidget(0, choicesPanel);
    }
    if (choicesPanel)
        choicesPanel->setVisible(show);
}

// Modeless, as a modal box would block the XEmbed icon's window and so its menu.
void MainWindow::ShowAbout()
{
    // One box: the open one comes to the front.
    if (about) {
        about->raise();
        about->activateWindow();
        return;
    }
    about = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle(TEXT_ABOUT_CAPTION);
    QFontMetrics metrics(about->font());
    about->setFixedSize(DialogRect(metrics, ABOUT_BOX).size());

    auto icon = new QLabel(about);
    QRect iconRect = DialogRect(metrics, ABOUT_ICON);
    icon->setGeometry(iconRect);
    icon->setPixmap(windowIcon().pixmap(std::min(iconRect.width(), iconRect.height())));
    // The whole version, as --version and the package give it.
    auto version = new QLabel(TEXT_APP_TITLE ", Version " VERSION_RELEASE, about);
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(DialogRect(metrics, ABOUT_VERSION));
    auto notice = new QLabel(TEXT_ABOUT_NOTICE, about);
    notice->setTextFormat(Qt::PlainText);
    notice->setGeometry(DialogRect(metrics, ABOUT_NOTICE));
    auto ok = new QPushButton(TEXT_ABOUT_OK, about);
    ok->setGeometry(DialogRect(metrics, ABOUT_OK));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, about, &QDialog::accept);
    about->show();
    about->activateWindow();  // takes the keyboard, as a modal box would
}

void MainWindow::Present()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::ShowStatus(const QString& text)
{
    statusMessage->setText(text);
}

// A window that shows but is behind others, or on another workspace, comes to the front.
void MainWindow::ShowOrHide()
{
    if (isVisible() && !isMinimized() && isActiveWindow())
        hide();
    else
        Present();
}

// The icon gone, the window is the way in again.
void MainWindow::SetIconShown(bool shown)
{
    iconShown = shown;
    if (!shown && !isVisible())
        show();
}

// While an icon shows, the window hides to it, as Linux tray programs do; File ->
// Exit and the icon's Exit end the program. Without one, closing ends it.
// Only a close that comes from the window system is the person's: the program's
// own end (QApplication::quit) closes every window too.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!event->spontaneous())
        return;
    if (iconShown) {
        hide();
        event->ignore();
        return;
    }
    QApplication::quit();
}

unsigned MainWindow::Choose(int percent)
{
    heading = percent;
    if (plasma->Owns()) {
        plasma->SetPercent(percent,
                           [this, serial = ++chosen, percent](bool reached) { PlasmaDone(serial, reached, percent); });
        return chosen;
    }
    worker->Want(INTENT{BrightnessPercent(percent), INTENT_CHOSEN, ++chosen});
    return chosen;
}

unsigned MainWindow::StepBy(int step)
{
    if (plasma->Owns()) {
        plasma->Step(step, [this, serial = ++chosen](bool reached) { PlasmaDone(serial, reached, ScreensLevel()); });
        return chosen;
    }
    worker->Want(INTENT{0, INTENT_STEPPED, ++chosen, step});
    return chosen;
}

// Plasma has answered every display's call: the tooltip tells the level, and a
// caller through the bus hears whether a display took it.
void MainWindow::PlasmaDone(unsigned serial, bool reached, std::optional<int> percent)
{
    if (serial == chosen)
        heading.reset();
    MarkLevel();
    if (reached && percent)
        emit ValueChanged(*percent, int(plasma->Percents().size()), int(plasma->Percents().size()));
    emit Told(serial, reached ? QString() : QString(plasmaRefused));
}

void MainWindow::Look()
{
    worker->Want(INTENT{0, INTENT_LISTED});
}

const SCREENS* MainWindow::Screens() const
{
    return screensKnown ? &choiceScreens : nullptr;
}

// From the level last chosen while the screens are still on their way to it,
// so that notches in quick succession add up; else from the level they are at.
// Ten notches cross the whole range: any more at once are no person's.
void MainWindow::Step(int notches)
{
    std::optional<int> from = heading ? heading : ScreensLevel();
    if (!from) {
        const int most = 100 / CHOICE_STEP;
        pendingNotches = std::clamp(pendingNotches + notches, -most, most);  // once the screens are read
        worker->Want(INTENT{0, INTENT_LISTED});
        return;
    }
    if (std::optional<int> to = DeskPolicy::StepTo(*from, notches, CHOICE_STEP))
        Choose(*to);
}

// The level the screens were set to, and how many of those there took it.
void MainWindow::TellValue(int percent)
{
    int found = 0, missed = 0;
    for (const SCREEN& screen : choiceScreens.items) {
        found += screen.kind != KIND_NONE;
        missed += screen.kind != KIND_NONE && !IsSettable(screen);
    }
    emit ValueChanged(percent, found - missed, found);
}

// The screens' level: the percentage they are at, or their mean where they differ.
std::optional<int> MainWindow::ScreensLevel() const
{
    std::vector<int> percents = Percents();
    if (percents.empty())
        return std::nullopt;
    int sum = 0;
    for (int percent : percents)
        sum += percent;
    int count = int(percents.size());
    return (sum + count / 2) / count;
}

// The percentage every screen is at, where they agree.
std::optional<int> MainWindow::CommonLevel() const
{
    std::vector<int> percents = Percents();
    if (percents.empty() || std::count(percents.begin(), percents.end(), percents[0]) != qsizetype(percents.size()))
        return std::nullopt;
    return percents[0];
}

// Each screen's level, in percent of its range: as Plasma tells it where it owns them.
std::vector<int> MainWindow::Percents() const
{
    if (plasma->Owns())
        return plasma->Percents();
    std::vector<int> percents;
    for (const SCREEN& screen : choiceScreens.items)
        if (IsSettable(screen))
            percents.push_back(int(LevelPercent(screen.current, screen.minimum, screen.maximum)));
    return percents;
}

// The menu's choice and the slider at the screens' level; no choice where they differ.
void MainWindow::MarkLevel()
{
    std::optional<int> level = ScreensLevel(), common = CommonLevel();
    for (int i = 0; i < choices.size(); i++)
        choices[i]->setChecked(common && *common == i * CHOICE_STEP);
    if (level && !slider->isSliderDown() && !heading) {
        QSignalBlocker quiet(slider);
        slider->setValue(*level);
        sliderValue->setText(QString("%1 %").arg(*level));
    }
}

// What a run came to; a choice says so, once where it reached no screen.
// Following says nothing: a key held down is no choice of the person's here.
void MainWindow::OnApplied(INTENT intent, const SCREENS& screens, bool done)
{
    choiceScreens = screens;
    screensKnown = true;
    // The run of the newest choice has ended, or a key moved the screens since. An
    // older choice's run, cut short by a newer one, leaves some screens on their
    // way: a notch then still counts from the newest level chosen.
    bool newest = (intent.kind == INTENT_CHOSEN || intent.kind == INTENT_STEPPED) && intent.serial == chosen;
    if (newest || intent.kind == INTENT_FOLLOWED)
        heading.reset();
    if (done)
        emit RunDone(newest ? intent.serial : 0, screens);
    ShowScreens();
    MarkLevel();
    // Notches scrolled before the screens were read; none to step where none was found.
    if (int notches = std::exchange(pendingNotches, 0); notches && ScreensLevel())
        Step(notches);
    // A step (pallumo's, through us) says nothing where it set none: pallumo does.
    if (intent.kind == INTENT_STEPPED && done && ScreensLevel())
        TellValue(*ScreensLevel());
    // Before a sleep, the levels the monitors' own buttons or another program left.
    if (intent.kind == INTENT_READ) {
        if (std::optional<int> level = CommonLevel())
            TellValue(*level);
        else if (ScreensLevel())
            emit ValueUnknown();
    }
    if (intent.kind != INTENT_CHOSEN)
        return;
    std::string cause = NothingSetCause(choiceScreens);
    // Where some took it, the monitors that are there and did not, each with why, as pallumo names them.
    std::string notSet = NotSetText(choiceScreens);
    problem->setText(QString::fromStdString(cause.empty() ? notSet : cause));
    problem->setVisible(!problem->text().isEmpty());
    if (cause.empty()) {
        nothingChangedSaid = false;
        statusMessage->clear();
        TellValue(int(intent.percent));
    } else if (!nothingChangedSaid) {
        nothingChangedSaid = true;
        emit NothingChanged("No monitor changed", QString::fromStdString(cause));
    }
}

// Each event of the panel's device: our own writes are told from a key's (or the
// desktop's) by the worker's policy.
void MainWindow::OnPanelChanged(uint32_t level)
{
    if (worker->PanelChanged(level) == PANEL_KEY && follow && follow->isChecked() && !plasmaFollows)
        worker->Want(INTENT{PanelPercent(*panel, level), INTENT_FOLLOWED});
}

// The screens as the last choice left them (or as first found): name, connector, how reached, level.
void MainWindow::ShowScreens()
{
    screensListed = true;
    QStringList lines;
    for (const SCREEN& screen : choiceScreens.items) {
        if (!IsSettable(screen))
            continue;
        lines << QString("%1 (%2%3): %4 %")
                     .arg(QString::fromLatin1(screen.name.data(), qsizetype(screen.name.size())),
                          screen.connector.empty() ? QString() : QString::fromStdString(screen.connector) + ", ",
                          QString::fromStdString(ScreenRoute(screen)))
                     .arg(LevelPercent(screen.current, screen.minimum, screen.maximum));
    }
    if (lines.isEmpty())
        lines << QString::fromStdString(NoScreenCause(choiceScreens));
    screensList->setText("Screens:\n" + lines.join('\n'));
}

// Opened from the applications menu, the window lists the screens at once.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!screensListed)
        worker->Want(INTENT{0, INTENT_LISTED});
}

// Many monitors come back from standby, or from being switched off or plugged
// in again, at a level of their own: each is set back to the one it was left at.
void MainWindow::OnDeskChanged()
{
    if (keepLevels && !plasma->Owns())
        worker->Restore();
    else
        worker->Invalidate();
}

// A delay lock, taken while awake as logind asks: the sleep waits for it to be
// given back, at most logind's InhibitDelayMaxSec (5 s unless configured).
void MainWindow::TakeSleepDelay()
{
    if (!keepLevels || sleepDelay.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", "Inhibit");
    call.setArguments(
        {"sleep", TEXT_APP_TITLE, "Reading each monitor's level, to set it back after the sleep", "delay"});
    auto reply = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> lock = *reply;
        if (lock.isValid())
            sleepDelay = lock.value();
    });
}

// Before the sleep, the levels the monitors are at: their own buttons or another
// program may have moved them since we last set or read them. The read has
// until well inside logind's longest delay; a monitor that has not answered by
// then keeps the level it had.
void MainWindow::OnPrepareForSleep(bool sleeping)
{
    if (!sleeping) {
        readingForSleep = false;
        TakeSleepDelay();
        OnDeskChanged();
    } else if (sleepDelay.isValid() && plasma->Owns()) {
        sleepDelay = QDBusUnixFileDescriptor();  // Plasma keeps its own levels
    } else if (sleepDelay.isValid()) {
        readingForSleep = true;
        worker->ReadForSleep(QDeadlineTimer(sleepReadMs).deadline());
        QTimer::singleShot(sleepReadMs, this, &MainWindow::LetSleep);
    }
}

// The read has ended, or its time has: the lock goes, and the sleep with it.
void MainWindow::LetSleep()
{
    if (std::exchange(readingForSleep, false))
        sleepDelay = QDBusUnixFileDescriptor();
}
