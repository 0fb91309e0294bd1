/*
 * Asks inotify to report opens of one path from construction on; opened() later drains the queued
 * events and latches the first open it finds. Closing the descriptor ends the watch with it.
 */
#include "FileOpenWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

FileOpenWatch::FileOpenWatch(const QString& path)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd >= 0)
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
}

FileOpenWatch::~FileOpenWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool FileOpenWatch::opened()
{
    // The kernel queues the events; reading them never blocks here.
    alignas(inotify_event) char buffer[4096];
    while (m_fd >= 0 && !m_opened) {
        const ssize_t got = read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            m_opened = m_opened || (event->mask & IN_OPEN);
            // Events vary in size: len bytes of name may follow the header.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return m_opened;
}
