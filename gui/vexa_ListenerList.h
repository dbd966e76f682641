// Listener registration with its undo, under the rule that the toolkit
// callbacks follow: whatever carries an object is taken back when the
// object goes. A listener leaves every list it is on as it goes, and a
// list that goes first lets its listeners know, so that neither side is
// left holding the other whatever order they die in.
#ifndef VEXA_LISTENERLIST_H
#define VEXA_LISTENERLIST_H

#include <cstddef>
#include <vector>

class ListenerListBase;

// The base of every listener interface: the lists it is on.
class Listening {
protected:
    Listening() = default;
    // A copy is on no list.
    Listening(const Listening &) {}
    Listening &operator=(const Listening &) { return *this; }
    // Leaves every list it is on.
    ~Listening();

private:
    friend class ListenerListBase;
    std::vector<ListenerListBase *> m_lists;
};

class ListenerListBase {
public:
    ListenerListBase() = default;
    ListenerListBase(const ListenerListBase &) = delete;
    ListenerListBase &operator=(const ListenerListBase &) = delete;
    // Lets every listener go.
    ~ListenerListBase() { clear(); }
    void clear();
    bool empty() const;

protected:
    // Appends a listener that is not on the list yet.
    void insert(Listening *listener);
    std::size_t slots() const { return m_entries.size(); }
    // Null for a listener that left during a walk.
    Listening *slot(std::size_t i) const { return m_entries[i]; }
    // While walks run, a listener that leaves only leaves its slot empty.
    class Walk {
    public:
        explicit Walk(ListenerListBase &list) : m_list(list) { ++m_list.m_walks; }
        ~Walk();
        Walk(const Walk &) = delete;
        Walk &operator=(const Walk &) = delete;

    private:
        ListenerListBase &m_list;
    };

private:
    friend class Listening;
    void drop(Listening *listener);
    std::vector<Listening *> m_entries;
    int m_walks = 0;
};

template <class Listener> class ListenerList : public ListenerListBase {
public:
    void add(Listener *listener)
    {
        if (listener)
            insert(listener);
    }
    // The one listener of a list that holds at most one.
    void set(Listener *listener)
    {
        clear();
        add(listener);
    }
    // Tells each listener in order: one that leaves meanwhile is told no
    // more, one that joins meanwhile is told too.
    template <class Tell> void forEach(Tell &&tell)
    {
        Walk walk(*this);
        for (std::size_t i = 0; i < slots(); ++i)
            if (Listening *l = slot(i))
                tell(static_cast<Listener *>(l));
    }
};

#endif
