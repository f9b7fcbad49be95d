// SPDX-License-Identifier: MIT
// "Match the screens...": the person is taken through three levels of the desk
// (low, middle, high). At each the desk is set there, one screen is the
// reference, and the person moves each other screen's slider until it looks as
// bright; each answer is a point of that screen's curve. Nothing is kept until
// the last level is answered: a cancel leaves the curves as they were. Either
// way the desk goes back to the level it was at.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class Desk;
class QLabel;
class QPushButton;
class QSlider;
class QStyle;

class MatchDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int levels[] = {20, 50, 80};

    MatchDialog(Desk* desk, QStyle* sliderStyle, QWidget* parent);

private:
    struct MATCHED
    {
        std::string identity;
        std::string name;
        QSlider* slider;
        QLabel* value;
        std::vector<int> answers;  // at each level answered so far
    };

    void ShowStep();
    void Next();
    void done(int result) override;

    Desk* desk;
    std::optional<int> before;  // the desk's level, to go back to
    size_t step = 0;
    std::vector<MATCHED> matched;
    QLabel* title;
    QLabel* text;
    QPushButton* next;
    bool ended = false;
};
