/*
 * Keeps two-way links between listeners and lists: each list records its listeners, and each
 * listener records its lists, so whichever side is destroyed first unlinks itself from the other.
 * A count of running walks decides whether a leaving listener's entry is erased at once or only
 * nulled, so that indices in a running forEach stay valid; the last walk to end erases the nulls.
 */
#include "vexa_ListenerList.h"

#include <algorithm>

namespace {
template <class T> void eraseValue(std::vector<T *> &v, T *value)
{
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
} // namespace

Listening::~Listening()
{
    // Each list forgets this listener; none needs to tell it back.
    for (ListenerListBase *list : m_lists)
        list->drop(this);
}

void ListenerListBase::clear()
{
    for (Listening *&l : m_entries)
        if (l) {
            eraseValue(l->m_lists, this);
            l = nullptr;
        }
    if (!m_walks)
        m_entries.clear();
}

bool ListenerListBase::empty() const
{
    return std::none_of(m_entries.begin(), m_entries.end(), [](const Listening *l) { return l != nullptr; });
}

void ListenerListBase::insert(Listening *listener)
{
    // Duplicates are ignored, so a listener is told once per event.
    if (std::find(m_entries.begin(), m_entries.end(), listener) != m_entries.end())
        return;
    m_entries.push_back(listener);
    listener->m_lists.push_back(this);
}

void ListenerListBase::drop(Listening *listener)
{
    if (m_walks)
        std::replace(m_entries.begin(), m_entries.end(), listener, static_cast<Listening *>(nullptr));
    else
        eraseValue(m_entries, listener);
}

ListenerListBase::Walk::~Walk()
{
    // The slots that listeners left go once no walk runs.
    if (--m_list.m_walks == 0)
        eraseValue(m_list.m_entries, static_cast<Listening *>(nullptr));
}
