#pragma once

#include <QTemporaryDir>

// The surroundings of a window benchmark. Made before the QApplication:
// the offscreen platform unless another is chosen, and settings in a
// throwaway home, so that a run touches nobody's own store.
class BenchHome
{
public:
    BenchHome();
    // Once the QApplication exists: the program's names and the light theme.
    static void nameApplication();

private:
    QTemporaryDir m_home;
};
