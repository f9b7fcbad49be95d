// SPDX-License-Identifier: MIT
#include "desk.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include "bus_names.h"
#include "desk_events.h"
#include "desk_files.h"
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

}  // namespace

Desk::Desk(QObject* parent) : QObject(parent)
{
    PANEL found;
    if (FindPanel(&found))
        panel = found;
    worker = new ScreensWorker(panel ? panel->backlight : std::string(), this);
    connect(worker, &ScreensWorker::Applied, this, &Desk::OnApplied);
    connect(worker, &ScreensWorker::SleepReadDone, this, &Desk::LetSleep);
    plasma = new PlasmaScreens(this);
    connect(plasma, &PlasmaScreens::Changed, this, &Desk::Changed);
    events = new DeskEvents(panel ? panel->backlight : std::string(), this);
    connect(events, &DeskEvents::DeskChanged, this, &Desk::OnDeskChanged);
    connect(events, &DeskEvents::PanelChanged, this, &Desk::OnPanelChanged);
    settings = new Settings(this);
    // Once, where the person looks and where a terminal shows it.
    connect(settings, &Settings::Unkept, this, [this](const QString& text) {
        fprintf(stderr, "dimverta: %s\n", (text.left(1).toLower() + text.mid(1)).toLocal8Bit().constData());
        emit Said(text);
    });
    keepLevels = settings->Value(keepLevelsKey, true);
    // The curves pallumo records, or a person mends, are taken as they come: the
    // file is replaced by a rename, which its folder's watch sees; an editor may
    // write it in place, which the file's own watch sees.
    QString curvesFolder = QFileInfo(QString::fromStdString(CurvesPath())).path();
    QDir().mkpath(curvesFolder);
    curvesWatch = new QFileSystemWatcher({curvesFolder}, this);
    connect(curvesWatch, &QFileSystemWatcher::directoryChanged, this, &Desk::ReadCurves);
    connect(curvesWatch, &QFileSystemWatcher::fileChanged, this, &Desk::ReadCurves);
    ReadCurves();
    curvesKnown = true;
    QDBusConnection::systemBus().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                         SLOT(OnPrepareForSleep(bool)));
    TakeSleepDelay();
    if (panel) {
        following = settings->Value(followingKey, false);
        // Plasma 6.2 and later moves every screen with the laptop's own: while its
        // service is on the session bus, dimverta follows nothing and the entry goes,
        // and it comes back, as the person left it, when the service goes. Asked
        // without waiting for the answer; until it comes, nothing is followed.
        SetPlasmaFollows(true);
        WatchBusName(plasmaBrightness, this, [this](const QString& owner) { SetPlasmaFollows(!owner.isEmpty()); });
    }
}

Desk::~Desk() = default;

// The curves and the desk's level, and once each what could not be read: the
// file is the person's to mend, and left as it is.
void Desk::ReadCurves()
{
    QString path = QString::fromStdString(CurvesPath());
    if (QFileInfo::exists(path) && !curvesWatch->files().contains(path))
        curvesWatch->addPath(path);
    DESK_SETTINGS read = ReadDeskSettings();
    QString problem;
    for (const std::string& line : read.problems)
        if (line.rfind(CurvesPath(), 0) == 0)
            problem = QString::fromStdString(line);
        else if (!levelRead)
            fprintf(stderr, "dimverta: %s; not used, and left as it is\n", line.c_str());
    if (!problem.isEmpty() && problem != curvesProblem) {
        fprintf(stderr, "dimverta: %s; not used, and left as it is\n", problem.toLocal8Bit().constData());
        emit Said(problem + "; not used, and left as it is.");
    }
    curvesProblem = problem;
    // The desk's level is ours while we run: read once.
    if (!std::exchange(levelRead, true)) {
        deskLevelWritable = read.levelWritable;
        if (read.level)
            worker->SetDeskLevel(*read.level);
        deskLevel = read.level;
    }
    if (read.curves.size() == curves.size() &&
        std::equal(read.curves.begin(), read.curves.end(), curves.begin(), [](const auto& a, const auto& b) {
            return a.first == b.first && a.second.curve.points == b.second.curve.points;
        }))
        return;
    curves = read.curves;
    worker->SetCurves(curves);
    // pallumo set one screen on its own: the screens are looked at again, once the
    // runs due have ended, and show where they are on their curves.
    worker->Invalidate();
    if (curvesKnown)
        Look();
    emit Changed();
}

void Desk::SetScreen(const std::string& identity, int percent)
{
    worker->Want(ScreensIntent(++chosen, {{identity, BrightnessPercent(std::clamp(percent, 0, 100))}}));
}

void Desk::ResetScreen(const std::string& identity)
{
    std::string problem;
    curves.erase(identity);  // ours first: the file's change then is no news
    if (!ChangeCurves([&identity](CURVES& kept) { kept.erase(identity); }, &problem))
        emit Said(QString::fromStdString(problem));
    worker->SetCurves(curves);
    std::optional<int> level = deskLevel ? deskLevel : Level();
    if (level)
        worker->Want(ScreensIntent(unrecorded = ++chosen, {{identity, BrightnessPercent(*level)}}));
    emit Changed();
}

void Desk::PreviewScreen(const std::string& identity, int percent)
{
    worker->Want(ScreensIntent(unrecorded = ++chosen, {{identity, BrightnessPercent(std::clamp(percent, 0, 100))}}));
}

int Desk::CurvePercent(const std::string& identity, int desk) const
{
    const CURVE* curve = CurveOf(curves, identity);
    return curve ? ::CurvePercent(*curve, desk) : std::clamp(desk, 0, 100);
}

void Desk::RecordPoints(const std::vector<std::tuple<std::string, std::string, int, int>>& points)
{
    auto record = [&points](CURVES& kept) {
        for (const auto& [identity, name, desk, percent] : points) {
            if (!IsCurveIdentity(identity))
                continue;
            MONITOR_CURVE& monitor = kept[identity];
            monitor.name = name;
            AddCurvePoint(monitor.curve, desk, percent);
        }
    };
    record(curves);  // ours first: the file's change then is no news
    worker->SetCurves(curves);
    std::string problem;
    if (!curvesProblem.isEmpty() || !ChangeCurves(record, &problem))
        emit Said(curvesProblem.isEmpty() ? QString::fromStdString(problem)
                                          : curvesProblem + "; what is new is kept until dimverta ends.");
    emit Changed();
}

// The screen's new percentage, a point of its curve at the desk's level.
void Desk::RecordPoint(const SCREEN& screen, int percent)
{
    RecordPoints({{screen.identity, screen.name, deskLevel.value_or(percent), percent}});
}

// Kept for pallumo, and for the next start.
void Desk::KeepLevel(int level)
{
    if (deskLevel == level)
        return;
    deskLevel = level;
    std::string problem;
    if (deskLevelWritable && !KeepDeskLevel(level, &problem)) {
        deskLevelWritable = false;
        fprintf(stderr, "dimverta: %s\n", problem.c_str());
    }
}

void Desk::CheckSettings()
{
    settings->Check();
}

void Desk::SetFollowing(bool on)
{
    following = on;
    worker->SetFollowing(on && !plasmaFollows);
    settings->SetValue(followingKey, on);
}

void Desk::SetPlasmaFollows(bool follows)
{
    plasmaFollows = follows;
    worker->SetFollowing(!follows && following);
    emit FollowOfferChanged(FollowOffered());
}

unsigned Desk::Choose(int percent)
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

unsigned Desk::StepBy(int step)
{
    if (plasma->Owns()) {
        plasma->Step(step, [this, serial = ++chosen](bool reached) { PlasmaDone(serial, reached, Level()); });
        return chosen;
    }
    worker->Want(INTENT{0, INTENT_STEPPED, ++chosen, step});
    return chosen;
}

// Plasma has answered every display's call: the tooltip tells the level, and a
// caller through the bus hears whether a display took it.
void Desk::PlasmaDone(unsigned serial, bool reached, std::optional<int> percent)
{
    if (serial == chosen)
        heading.reset();
    emit Changed();
    if (reached && percent)
        emit ValueChanged(*percent, int(plasma->Percents().size()), int(plasma->Percents().size()));
    emit Told(serial, reached ? QString() : QString(plasmaRefused));
}

void Desk::Look()
{
    worker->Want(INTENT{0, INTENT_LISTED});
}

const SCREENS* Desk::Screens() const
{
    return screensKnown ? &screens : nullptr;
}

// From the level last chosen while the screens are still on their way to it,
// so that notches in quick succession add up; else from the level they are at.
// Ten notches cross the whole range: any more at once are no person's.
void Desk::Scroll(int angle)
{
    wheel.Add(angle);
    std::optional<int> from = heading ? heading : Level();
    if (!from) {
        worker->Want(INTENT{0, INTENT_LISTED});  // the notches wait for the screens' level
        return;
    }
    if (int notches = wheel.Take())
        if (std::optional<int> to = DeskPolicy::StepTo(*from, notches, CHOICE_STEP))
            Choose(*to);
}

// The level the screens were set to, and how many of those there took it.
void Desk::TellValue(int percent)
{
    int found = 0, missed = 0;
    for (const SCREEN& screen : screens.items) {
        found += screen.kind != KIND_NONE;
        missed += screen.kind != KIND_NONE && !IsSettable(screen);
    }
    emit ValueChanged(percent, found - missed, found);
}

std::optional<int> Desk::DeskLevel() const
{
    if (deskLevel && !plasma->Owns() && screensKnown)
        return deskLevel;
    return Level();
}

std::optional<int> Desk::Level() const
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

std::optional<int> Desk::CommonLevel() const
{
    std::vector<int> percents = Percents();
    if (percents.empty() || std::count(percents.begin(), percents.end(), percents[0]) != qsizetype(percents.size()))
        return std::nullopt;
    return percents[0];
}

// Each screen's level, in percent of its range: as Plasma tells it where it owns them.
std::vector<int> Desk::Percents() const
{
    if (plasma->Owns())
        return plasma->Percents();
    // The desk's level each screen is at, along its curve.
    std::vector<int> percents;
    for (const SCREEN& screen : screens.items) {
        if (!IsSettable(screen))
            continue;
        int percent = int(LevelPercent(screen.current, screen.minimum, screen.maximum));
        const CURVE* curve = CurveOf(curves, screen.identity);
        percents.push_back(curve ? CurveDesk(*curve, percent, deskLevel.value_or(percent)) : percent);
    }
    return percents;
}

// What a run came to; a choice says so, once where it reached no screen.
// Following says nothing: a key held down is no choice of the person's here.
void Desk::OnApplied(INTENT intent, const SCREENS& result, bool done)
{
    screens = result;
    screensKnown = true;
    if (intent.desk >= 0)
        KeepLevel(intent.desk);
    if (intent.kind == INTENT_SCREEN && done && intent.serial == chosen && intent.serial != unrecorded)
        for (const SCREEN& screen : screens.items)
            if (auto own = intent.screens.find(screen.identity); own != intent.screens.end() && screen.set)
                RecordPoint(screen, int(own->second));
    // The run of the newest choice has ended, or a key moved the screens since. An
    // older choice's run, cut short by a newer one, leaves some screens on their
    // way: a notch then still counts from the newest level chosen.
    bool newest = (intent.kind == INTENT_CHOSEN || intent.kind == INTENT_STEPPED) && intent.serial == chosen;
    if (newest || intent.kind == INTENT_FOLLOWED)
        heading.reset();
    emit Changed();
    // Notches scrolled before the screens were read; none to step where none was found.
    if (Level())
        Scroll(0);
    else
        wheel.Take();
    // A step where no level of the desk was known: the screens tell it.
    if (intent.kind == INTENT_STEPPED && intent.desk < 0 && done && Level()) {
        worker->SetDeskLevel(*Level());
        KeepLevel(*Level());
    }
    // A step (pallumo's, through us) says nothing where it set none: pallumo does.
    if (intent.kind == INTENT_STEPPED && done && Level())
        TellValue(*Level());
    // Before a sleep, the levels the monitors' own buttons or another program left.
    if (intent.kind == INTENT_READ) {
        if (std::optional<int> level = CommonLevel()) {
            worker->SetDeskLevel(*level);
            KeepLevel(*level);
            TellValue(*level);
        } else if (Level())
            emit ValueUnknown();
    }
    // A choice cut short by a newer one set only some screens, or none: the newer tells.
    if (intent.kind == INTENT_CHOSEN && newest)
        TellChoice(int(intent.percent));
    // Its callers last, once all the run tells has been told.
    if (done)
        emit RunDone(newest ? intent.serial : 0, screens);
}

void Desk::TellChoice(int percent)
{
    std::string cause = NothingSetCause(screens);
    // Where some took it, the monitors that are there and did not, each with why, as pallumo names them.
    std::string notSet = NotSetText(screens);
    emit ChoiceTold(QString::fromStdString(cause.empty() ? notSet : cause), cause.empty());
    if (cause.empty()) {
        nothingChangedSaid = false;
        TellValue(percent);
    } else if (!nothingChangedSaid) {
        nothingChangedSaid = true;
        emit NothingChanged("No monitor changed", QString::fromStdString(cause));
    }
}

// Each event of the panel's device: our own writes are told from a key's (or the
// desktop's) by the worker's policy.
void Desk::OnPanelChanged(uint32_t level)
{
    if (worker->PanelChanged(level) == PANEL_KEY && following && !plasmaFollows)
        worker->Want(INTENT{PanelPercent(*panel, level), INTENT_FOLLOWED});
}

// Many monitors come back from standby, or from being switched off or plugged
// in again, at a level of their own: each is set back to the one it was left at.
void Desk::OnDeskChanged()
{
    if (keepLevels && !plasma->Owns())
        worker->Restore();
    else
        worker->Invalidate();
}

// A delay lock, taken while awake as logind asks: the sleep waits for it to be
// given back, at most logind's InhibitDelayMaxSec (5 s unless configured).
void Desk::TakeSleepDelay()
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
void Desk::OnPrepareForSleep(bool sleeping)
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
        QTimer::singleShot(sleepReadMs, this, &Desk::LetSleep);
    }
}

// The read has ended, or its time has: the lock goes, and the sleep with it.
void Desk::LetSleep()
{
    if (std::exchange(readingForSleep, false))
        sleepDelay = QDBusUnixFileDescriptor();
}
