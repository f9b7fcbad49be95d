// SPDX-License-Identifier: MIT
// dimverta's main window on Linux: File and Help menus, About, the eleven
// choices (the icon's menu, or the window itself where no icon shows), and what
// sets the screens: the worker that owns them, and the desk's events.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>
#include <vector>

#include "panel.h"
#include "screens.h"
#include "screens_worker.h"

class DeskEvents;
class PlasmaScreens;
class Settings;
class QAction;
class QDialog;
class QLabel;
class QSlider;
class QVBoxLayout;
class QMenu;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;
    // The icon's menu: the choices, About and Exit.
    QMenu* CreateTrayMenu();
    // The choices stand in for the icon while no notification area shows it.
    void ShowChoices(bool show);
    void ShowAbout();
    // Shows the window in front, as a second start asks.
    void Present();
    // A left click on the icon: the window shows, or hides where it has the focus.
    void ShowOrHide();
    // Whether an icon shows: then closing the window hides it to the icon.
    void SetIconShown(bool shown);
    // A line in the status bar.
    void ShowStatus(const QString& text);
    // Sets every screen to percent of its range; the intent's serial.
    unsigned Choose(int percent);
    // Moves every screen by step percent of its own range, from its own level; the intent's serial.
    unsigned StepBy(int step);
    // Looks at the screens; and the screens as the last run found them, if one has.
    void Look();
    const SCREENS* Screens() const;
    // The wheel on the icon: notches steps of the menu from the level the screens are at.
    void Step(int notches);

Q_SIGNALS:
    // A choice reached at least one monitor: reached of the screens found.
    void ValueChanged(int percent, int reached, int screens);
    // The screens are at levels of their own, no one percentage.
    void ValueUnknown();
    // A choice reached none: said once, until a choice reaches one again.
    void NothingChanged(const QString& title, const QString& text);
    // A run has ended: the newest choice's or step's (its serial), or another (0).
    void RunDone(unsigned serial, const SCREENS& screens);
    // Plasma has carried out a choice or a step: why no screen was set, or "".
    void Told(unsigned serial, const QString& nothingSet);

private Q_SLOTS:
    // logind's word before and after a sleep.
    void OnPrepareForSleep(bool sleeping);

private:
    void OnApplied(INTENT intent, const SCREENS& screens, bool done);
    void OnDeskChanged();
    void TakeSleepDelay();
    void LetSleep();
    void WatchPlasma();
    void SetPlasmaFollows(bool follows);
    void OnPanelChanged(uint32_t level);
    void ShowScreens();
    void MarkLevel();
    void TellValue(int percent);
    std::optional<int> ScreensLevel() const;
    std::optional<int> CommonLevel() const;
    std::vector<int> Percents() const;
    void PlasmaDone(unsigned serial, bool reached, std::optional<int> percent);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QList<QAction*> choices;
    QAction* follow = nullptr;  // "Follow the laptop screen", where there is one to follow
    QAction* followSeparator = nullptr;
    bool plasmaFollows = false;  // Plasma's own service moves every screen with the laptop's
    std::optional<PANEL> panel;
    ScreensWorker* worker;
    PlasmaScreens* plasma;  // where Plasma owns the screens, the way to them
    DeskEvents* events;
    Settings* settings;
    bool keepLevels;                     // each monitor set back to its level after a wake or a replug
    QDBusUnixFileDescriptor sleepDelay;  // logind's delay lock, held while awake where levels are kept
    bool readingForSleep = false;        // the levels being read, the sleep waiting on the lock
    QWidget* choicesPanel = nullptr;
    QVBoxLayout* body;    // the choices where no icon shows, then the screens
    QLabel* screensList;  // the screens a choice sets, as the last choice left them
    QLabel* problem;      // why the last choice reached no screen
    QLabel* statusMessage;
    QSlider* slider;  // every screen's level at once
    QLabel* sliderValue;
    bool iconShown = false;
    std::optional<int> heading;  // the newest level chosen, until the run that sets it has ended
    unsigned chosen = 0;         // the newest choice's serial
    int pendingNotches = 0;      // scrolled before any level was known
    bool screensListed = false;
    QPointer<QDialog> about;
    SCREENS choiceScreens;            // what the last run came to
    bool screensKnown = false;        // a run has come to something
    bool nothingChangedSaid = false;  // since a choice last reached a monitor
};
