#pragma once

#include <QObject>

class OpenVpnRunner : public QObject
{
    Q_OBJECT
public:
    explicit OpenVpnRunner(QObject *parent = nullptr) : QObject(parent) {}
};
