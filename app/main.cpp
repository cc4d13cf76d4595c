#include "app/mainwindow.h"
#include "app/singleapplication.h"

int main(int argc, char **argv)
{
    SingleApplication app(argc, argv, true);
    MainWindow window;
    window.show();
    return app.exec();
}
