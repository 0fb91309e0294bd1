#pragma once

// Tells whether a file was opened, by anyone, since the watch began (Linux
// inotify): a test shows that text from a server never made the window read
// a local file, as an image in markup would.
//
//   FileOpenWatch watch(path);
//   QVERIFY(watch.isWatching());
//   ... show the server's text ...
//   QVERIFY(!watch.opened());

#include <QString>

class FileOpenWatch
{
public:
    explicit FileOpenWatch(const QString& path);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    bool isWatching() const { return m_watch >= 0; }
    // True once an open of the file has been reported; stays true.
    bool opened();

private:
    int m_fd = -1;
    int m_watch = -1;
    bool m_opened = false;
};
