// SPDX-License-Identifier: MIT
// dimverta's desk on Linux: what sets the screens and what it hears of them,
// wired in one place. The worker that carries out the policy's plans, the
// kernel's events of the desk, the settings, logind's sleep, and KDE Plasma
// (its brightness service, which then owns the screens, and its own following
// of the laptop's panel). The window and the tray show what it tells, and pass
// on what the person does.
#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "curves.h"
#include "panel.h"
#include "screens.h"
#include "screens_worker.h"

class DeskEvents;
class QFileSystemWatcher;
class PlasmaScreens;
class Settings;

class Desk : public QObject
{
    Q_OBJECT

public:
    explicit Desk(QObject* parent);
    // A run under way is finished first (the worker's end), so that no monitor is left half spoken to.
    ~Desk() override;
    // Says, where the settings cannot be read or kept, why (Said): once what shows it listens.
    void CheckSettings();

    // Every screen to percent of its range; the intent's serial.
    unsigned Choose(int percent);
    // Every screen by step percent of its own range, from its own level; the intent's serial.
    unsigned StepBy(int step);
    // The wheel, in Qt's angle delta (120 a notch, positive up): a step of the
    // menu a notch, from the level the screens head for or are at.
    void Scroll(int angle);
    void Look();
    // One screen on its own (by identity), to percent of its range: a point of its
    // curve at the desk's level. Reset forgets its curve and puts it at the desk's level.
    void SetScreen(const std::string& identity, int percent);
    void ResetScreen(const std::string& identity);
    // One screen to percent, as a guided match tries it: no point of its curve.
    void PreviewScreen(const std::string& identity, int percent);
    // Points of the curves, (identity, name, the desk's level, the screen's) each, kept at once.
    void RecordPoints(const std::vector<std::tuple<std::string, std::string, int, int>>& points);
    // The percentage a monitor's curve gives at the desk's level.
    int CurvePercent(const std::string& identity, int desk) const;
    // Whether the monitor of this identity has a curve of its own.
    bool HasCurve(const std::string& identity) const { return CurveOf(curves, identity) != nullptr; }

    // The screens as the last run found them, if one has.
    const SCREENS* Screens() const;
    // The screens' level: their mean; the one every screen is at, where they agree.
    std::optional<int> Level() const;
    std::optional<int> CommonLevel() const;
    // The desk's level: where the newest run took the screens along their curves,
    // else (none known yet, or Plasma's levels) the screens' mean.
    std::optional<int> DeskLevel() const;
    // A choice is on its way: the screens are not at their level yet.
    bool Heading() const { return heading.has_value(); }

    // Following the laptop's panel: where there is one, and Plasma does not.
    bool HasPanel() const { return panel.has_value(); }
    bool Following() const { return following; }
    void SetFollowing(bool on);
    bool FollowOffered() const { return panel && !plasmaFollows; }

Q_SIGNALS:
    // A run came to the screens (Screens), or their levels changed.
    void Changed();
    // A choice's run has ended: why no screen or which monitors were not set, or "".
    void ChoiceTold(const QString& problem, bool reached);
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
    // Whether the entry to follow the panel is offered.
    void FollowOfferChanged(bool offered);
    // A sentence for the status bar (the settings cannot be kept).
    void Said(const QString& text);

private Q_SLOTS:
    // logind's word before and after a sleep.
    void OnPrepareForSleep(bool sleeping);

private:
    void OnApplied(INTENT intent, const SCREENS& screens, bool done);
    void OnPanelChanged(uint32_t level);
    void OnDeskChanged();
    void TakeSleepDelay();
    void LetSleep();
    void SetPlasmaFollows(bool follows);
    void PlasmaDone(unsigned serial, bool reached, std::optional<int> percent);
    void TellValue(int percent);
    void TellChoice(int percent);
    std::vector<int> Percents() const;
    void ReadCurves();
    void KeepLevel(int level);
    void RecordPoint(const SCREEN& screen, int percent);

    std::optional<PANEL> panel;
    ScreensWorker* worker;
    DeskEvents* events;
    PlasmaScreens* plasma;  // where Plasma owns the screens, the way to them
    Settings* settings;
    bool keepLevels;                     // each monitor set back to its level after a wake or a replug
    bool following = false;              // the person's word, kept in the settings
    bool plasmaFollows = false;          // Plasma's own service moves every screen with the laptop's
    QDBusUnixFileDescriptor sleepDelay;  // logind's delay lock, held while awake where levels are kept
    bool readingForSleep = false;        // the levels being read, the sleep waiting on the lock
    std::optional<int> heading;          // the newest level chosen, until the run that sets it has ended
    unsigned chosen = 0;                 // the newest choice's serial
    unsigned unrecorded = 0;             // a reset's or a preview's: no point of a curve
    WHEEL wheel;
    CURVES curves;                  // each monitor's, as the settings hold them
    std::optional<int> deskLevel;   // where the newest run took the screens, kept between runs
    bool deskLevelWritable = true;  // false: its file could not be read, and is left as it is
    bool levelRead = false;
    bool curvesKnown = false;  // read once, at the start
    QFileSystemWatcher* curvesWatch;
    QString curvesProblem;  // the curves file's, said once until it changes
    SCREENS screens;        // what the last run came to
    bool screensKnown = false;
    bool nothingChangedSaid = false;  // since a choice last reached a monitor
};
