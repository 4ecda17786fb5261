// The bare reference of the command line's start: a Qt Core program that prints a screenful of text.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    for (int line = 0; line < 20; ++line)
        std::puts("usage: a line of help text, about as long as the program's own lines");
    return 0;
}
