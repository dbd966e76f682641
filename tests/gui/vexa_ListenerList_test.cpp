// Listener lists and their undo: a listener that goes leaves every list it
// is on, a list that goes lets its listeners go, and a walk over a list
// survives listeners that leave or join while it runs.
#include <gtest/gtest.h>

#include "vexa_ListenerList.h"

#include <functional>
#include <memory>
#include <string>

namespace {

class Hearing : public Listening {
public:
    virtual void hear(const std::string &what) = 0;
    virtual ~Hearing() = default;
};

// Writes what it hears into a log that outlives it, then runs `then`.
class Ear : public Hearing {
public:
    Ear(std::string name, std::string &log) : m_name(std::move(name)), m_log(log) {}
    void hear(const std::string &what) override
    {
        m_log += m_name + ":" + what + " ";
        // A copy: what it runs may delete this ear.
        if (std::function<void()> next = then)
            next();
    }
    std::function<void()> then;

private:
    std::string m_name;
    std::string &m_log;
};

void tell(ListenerList<Hearing> &list, const std::string &what)
{
    list.forEach([&what](Hearing *h) { h->hear(what); });
}

TEST(ListenerList, AListenerThatGoesIsToldNoMore)
{
    std::string log;
    ListenerList<Hearing> first, second;
    auto a = std::make_unique<Ear>("a", log);
    Ear b("b", log);
    first.add(a.get());
    first.add(&b);
    first.add(a.get()); // once on a list, however often added
    second.add(a.get());
    tell(first, "1");
    a.reset();
    tell(first, "2");
    tell(second, "3");
    EXPECT_EQ(log, "a:1 b:1 b:2 ");
    EXPECT_TRUE(second.empty());
}

TEST(ListenerList, AListThatGoesFirstLetsItsListenersGo)
{
    std::string log;
    Ear a("a", log);
    auto list = std::make_unique<ListenerList<Hearing>>();
    ListenerList<Hearing> other;
    list->add(&a);
    other.add(&a);
    list.reset();
    tell(other, "1");
    EXPECT_EQ(log, "a:1 ");
    // a goes after its first list: it must not reach back to it.
}

TEST(ListenerList, ListenersLeavingOrJoiningDuringAWalk)
{
    std::string log;
    ListenerList<Hearing> list;
    auto a = std::make_unique<Ear>("a", log);
    auto b = std::make_unique<Ear>("b", log);
    Ear c("c", log), d("d", log);
    list.add(a.get());
    list.add(b.get());
    list.add(&c);
    // a, told first, deletes b (not told) and adds d (told at the end).
    a->then = [&] {
        b.reset();
        list.add(&d);
        a->then = nullptr;
    };
    tell(list, "1");
    EXPECT_EQ(log, "a:1 c:1 d:1 ");
    log.clear();
    // A listener that deletes itself while it is told.
    Ear *e = new Ear("e", log);
    list.add(e);
    e->then = [e] { delete e; };
    tell(list, "2");
    tell(list, "3");
    EXPECT_EQ(log, "a:2 c:2 d:2 e:2 a:3 c:3 d:3 ");
}

TEST(ListenerList, SetKeepsOneListener)
{
    std::string log;
    ListenerList<Hearing> one;
    Ear a("a", log), b("b", log);
    one.set(&a);
    one.set(&b);
    tell(one, "1");
    one.set(nullptr);
    tell(one, "2");
    EXPECT_EQ(log, "b:1 ");
    EXPECT_TRUE(one.empty());
}

} // namespace
