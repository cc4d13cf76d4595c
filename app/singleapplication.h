#pragma once

#include <QApplication>

class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, bool gui = true) : QApplication(argc, argv, gui) {}
};
