// SPDX-License-Identifier: MIT
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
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
#include <QVBoxLayout>

#include <algorithm>

#include "desk.h"
#include "resource.h"
#include "texts.h"
#include "tray.h"
#include "verdicts.h"

namespace {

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

MainWindow::MainWindow(Desk* desk) : desk(desk)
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
        this->desk->Choose(percent);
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
        connect(choice, &QAction::triggered, this, [this, percent] { this->desk->Choose(percent); });
        choices.append(choice);
    }

    connect(desk, &Desk::Changed, this, [this] {
        ShowScreens();
        MarkLevel();
    });
    connect(desk, &Desk::ChoiceTold, this, [this](const QString& text, bool reached) {
        problem->setText(text);
        problem->setVisible(!text.isEmpty());
        if (reached)
            statusMessage->clear();
    });
    connect(desk, &Desk::Said, this, &MainWindow::ShowStatus);
    desk->CheckSettings();
    if (desk->HasPanel()) {
        follow = new QAction("Follow the laptop screen", this);
        follow->setCheckable(true);
        follow->setChecked(desk->Following());
        connect(follow, &QAction::toggled, desk, &Desk::SetFollowing);
        OfferFollow(desk->FollowOffered());
        connect(desk, &Desk::FollowOfferChanged, this, &MainWindow::OfferFollow);
    }
}

// Where Plasma follows the panel itself, the entry goes; it comes back as the person left it.
void MainWindow::OfferFollow(bool offered)
{
    follow->setVisible(offered);
    if (followSeparator)
        followSeparator->setVisible(offered);
}

// The program's end: an open About box goes with it.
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
void MainWindow::OnIconShown(bool shown)
{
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
    if (tray && tray->IsShown()) {
        hide();
        event->ignore();
        return;
    }
    QApplication::quit();
}

// The menu's choice and the slider at the screens' level; no choice where they differ.
void MainWindow::MarkLevel()
{
    std::optional<int> level = desk->Level(), common = desk->CommonLevel();
    for (int i = 0; i < choices.size(); i++)
        choices[i]->setChecked(common && *common == i * CHOICE_STEP);
    if (level && !slider->isSliderDown() && !desk->Heading()) {
        QSignalBlocker quiet(slider);
        slider->setValue(*level);
        sliderValue->setText(QString("%1 %").arg(*level));
    }
}

// The screens as the last choice left them (or as first found): name, connector, how reached, level.
void MainWindow::ShowScreens()
{
    const SCREENS* screens = desk->Screens();
    if (!screens)
        return;
    screensListed = true;
    QStringList lines;
    for (const SCREEN& screen : screens->items) {
        if (!IsSettable(screen))
            continue;
        lines << QString("%1 (%2%3): %4 %")
                     .arg(QString::fromLatin1(screen.name.data(), qsizetype(screen.name.size())),
                          screen.connector.empty() ? QString() : QString::fromStdString(screen.connector) + ", ",
                          QString::fromStdString(ScreenRoute(screen)))
                     .arg(LevelPercent(screen.current, screen.minimum, screen.maximum));
    }
    if (lines.isEmpty())
        lines << QString::fromStdString(NoScreenCause(*screens));
    screensList->setText("Screens:\n" + lines.join('\n'));
}

// Opened from the applications menu, the window lists the screens at once.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!screensListed)
        desk->Look();
}
