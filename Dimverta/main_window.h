// dimverta's main window on Linux: File and Help menus, About, the eleven
// choices (the icon's menu, or the window itself where no icon shows), and the
// worker that applies a choice to the monitors.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <optional>

#include "brightness_core.h"
#include "screens.h"

class QAction;
class QDialog;
class QMenu;
class QThread;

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

Q_SIGNALS:
    // A choice reached at least one monitor.
    void ValueChanged(int percent);
    // A choice reached none: said once, until a choice reaches one again.
    void NothingChanged(const QString& title, const QString& text);

private:
    void Choose(BrightnessPercent percent);
    void ApplyChoice(BrightnessPercent percent);
    void OnChoiceApplied(BrightnessPercent percent);

    QList<QAction*> choices;
    QWidget* choicesPanel = nullptr;
    QPointer<QDialog> about;
    QThread* choiceThread = nullptr;                 // the choice being applied
    std::optional<BrightnessPercent> waitingChoice;  // the one made meanwhile
    SCREENS choiceScreens;                           // what the last choice came to
    bool nothingChangedSaid = false;                 // since a choice last reached a monitor
};
