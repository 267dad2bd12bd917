/*
 * Routes beep requests to one replaceable object, by default the toolkit's sound.
 */
#include "platform/appkit/Beep.h"

#include <QApplication>

namespace qs {

namespace {
Beep g_systemBeep;
Beep* g_installed = nullptr;
} // namespace

void Beep::play()
{
    QApplication::beep();
}

void Beep::beep()
{
    (g_installed ? g_installed : &g_systemBeep)->play();
}

void Beep::install(Beep* beep)
{
    // Must outlive its installation, since beep() dereferences it.
    g_installed = beep;
}

} // namespace qs
