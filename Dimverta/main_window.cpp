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
#include <QGridLayout>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "desk.h"
#include "match_dialog.h"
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

// A click in a slider's groove moves it to the point clicked, as the desktop's other sliders do.
class SliderStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QString Latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

MainWindow::MainWindow(Desk* desk) : desk(desk)
{
    setWindowTitle(TEXT_APP_TITLE);
    setWindowIcon(ProgramIcon());
    sliderStyle = new SliderStyle();
    sliderStyle->setParent(this);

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
    slider->setStyle(sliderStyle);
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
    // Two screens or more: matched to each other, a level of the desk at a time.
    match = new QPushButton(QString::fromUtf8("&Match the screens\u2026"), central);
    match->setEnabled(false);
    connect(match, &QPushButton::clicked, this, [this] {
        if (!matchDialog) {
            matchDialog = new MatchDialog(this->desk, sliderStyle, this);
            matchDialog->show();
        }
        matchDialog->raise();
        matchDialog->activateWindow();
    });
    level->addWidget(match);
    body->addLayout(level);
    problem = new QLabel(central);
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->hide();
    body->addWidget(problem);
    rowsPanel = new QWidget(central);
    rows = new QGridLayout(rowsPanel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setColumnStretch(2, 1);
    rows->setColumnMinimumWidth(2, 200);
    body->addWidget(rowsPanel);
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
    std::optional<int> level = desk->DeskLevel(), common = desk->CommonLevel();
    for (int i = 0; i < choices.size(); i++)
        choices[i]->setChecked(common && *common == i * CHOICE_STEP);
    if (level && !slider->isSliderDown() && !desk->Heading()) {
        QSignalBlocker quiet(slider);
        slider->setValue(*level);
        sliderValue->setText(QString("%1 %").arg(*level));
    }
}

// A row a screen that is there, as the last run found them. The rows are made
// again only where other screens came, so that the keyboard's focus stays.
void MainWindow::ShowScreens()
{
    const SCREENS* screens = desk->Screens();
    if (!screens)
        return;
    screensListed = true;
    std::vector<const SCREEN*> shown;
    std::string shape;
    for (const SCREEN& screen : screens->items) {
        if (!IsScreenThere(screen))
            continue;
        shown.push_back(&screen);
        shape += screen.identity + (IsSettable(screen) ? "+" : "-") + VerdictText(screen) + '\n';
    }
    if (shape != rowsShape) {
        rowsShape = shape;
        BuildRows(shown);
    }
    match->setEnabled(std::count_if(shown.begin(), shown.end(), [](const SCREEN* s) { return IsSettable(*s); }) > 1);
    for (size_t i = 0; i < shown.size() && i < screenRows.size(); i++) {
        const SCREEN& screen = *shown[i];
        SCREEN_ROW& row = screenRows[i];
        if (!row.slider)
            continue;
        int percent = int(LevelPercent(screen.current, screen.minimum, screen.maximum));
        row.value->setText(QString("%1 %").arg(percent));
        if (!row.slider->isSliderDown() && !row.slider->hasFocus()) {
            QSignalBlocker quiet(row.slider);
            row.slider->setValue(percent);
        }
        row.reset->setEnabled(desk->HasCurve(screen.identity));
    }
}

void MainWindow::BuildRows(const std::vector<const SCREEN*>& shown)
{
    for (QWidget* child : rowsPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    screenRows.clear();
    if (shown.empty()) {
        auto none = new QLabel(QString::fromStdString(NoScreenCause(*desk->Screens())), rowsPanel);
        none->setTextFormat(Qt::PlainText);
        none->setWordWrap(true);
        rows->addWidget(none, 0, 0, 1, 5);
    }
    for (size_t i = 0; i < shown.size(); i++) {
        const SCREEN& screen = *shown[i];
        int line = int(i);
        // A name that two screens have is told apart by the connector, for screen readers too.
        QString name = Latin1(Narrow(screen.name));
        bool repeated = std::count_if(shown.begin(), shown.end(),
                                      [&screen](const SCREEN* s) { return s->name == screen.name; }) > 1;
        QString spoken = repeated && !screen.connector.empty() ? name + " on " + Latin1(screen.connector) : name;
        auto label = new QLabel(name, rowsPanel);
        label->setTextFormat(Qt::PlainText);
        rows->addWidget(label, line, 0);
        QString route = QString::fromStdString(ScreenRoute(screen));
        QString where =
            screen.connector.empty() ? route : Latin1(screen.connector) + (route.isEmpty() ? "" : ", " + route);
        auto place = new QLabel(where, rowsPanel);
        place->setTextFormat(Qt::PlainText);
        rows->addWidget(place, line, 1);
        SCREEN_ROW row{screen.identity};
        if (IsSettable(screen)) {
            row.slider = new QSlider(Qt::Horizontal, rowsPanel);
            row.slider->setStyle(sliderStyle);
            row.slider->setRange(0, 100);
            row.slider->setPageStep(CHOICE_STEP);
            row.slider->setAccessibleName(spoken);
            label->setBuddy(row.slider);
            std::string identity = screen.identity;
            connect(row.slider, &QSlider::valueChanged, this,
                    [this, identity](int percent) { this->desk->SetScreen(identity, percent); });
            rows->addWidget(row.slider, line, 2);
            row.value = new QLabel(rowsPanel);
            row.value->setMinimumWidth(row.value->fontMetrics().horizontalAdvance("100 %"));
            rows->addWidget(row.value, line, 3);
            row.reset = new QPushButton("Reset", rowsPanel);
            row.reset->setAccessibleName("Reset " + spoken);
            row.reset->setToolTip("Forget this screen's own curve: it follows the desk's level again");
            connect(row.reset, &QPushButton::clicked, this, [this, identity] { this->desk->ResetScreen(identity); });
            rows->addWidget(row.reset, line, 4);
        } else {
            // There, and not set: greyed, with why in the listing's words.
            label->setEnabled(false);
            place->setEnabled(false);
            auto why = new QLabel(QString::fromStdString(VerdictText(screen)), rowsPanel);
            why->setTextFormat(Qt::PlainText);
            why->setEnabled(false);
            rows->addWidget(why, line, 2, 1, 3);
        }
        screenRows.push_back(row);
    }
    // The window fits its rows, once they are laid out.
    QTimer::singleShot(0, this, [this] { resize(sizeHint().expandedTo(size())); });
}

// Opened from the applications menu, the window lists the screens at once.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!screensListed)
        desk->Look();
}
