#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QListWidget;
class QListWidgetItem;

// Finds the first item of a list widget with a given text without walking
// the list. It follows the list's model: appended items are added to the
// index, removed ones taken out; any other change marks it stale, and the
// next lookup rebuilds it in one pass.
class UserListIndex : public QObject
{
    Q_OBJECT

public:
    explicit UserListIndex(QListWidget* list);

    // The topmost item whose text equals text exactly, or null.
    QListWidgetItem* firstItem(const QString& text);

private:
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onDataChanged(const QList<int>& roles);
    void rebuild();

    QListWidget* m_list;
    QHash<QString, QList<QListWidgetItem*>> m_byText; // items of a text, top to bottom
    bool m_valid = false;
};
