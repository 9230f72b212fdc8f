// Command routing: a target maps numeric command ids to a command handler and an update handler.
// The main frame asks its targets in order (active view, document, frame, application); the first
// target with an update handler decides an item's state, the first with a command handler runs
// the command. An item that no target handles is disabled.
#pragma once

#include <functional>
#include <map>
#include <string>

// The state an update handler sets for one command id.
class CCmdUI {
public:
    explicit CCmdUI(int id) : m_nID(id) {}
    void Enable(bool on = true) {
        m_enabled = on;
        m_enableSet = true;
    }
    void SetCheck(int check = 1) {
        m_checked = check;
        m_checkSet = true;
    }

    int m_nID;
    bool m_enabled = false;
    bool m_enableSet = false;
    int m_checked = 0;
    bool m_checkSet = false;
};

class CCmdTarget {
public:
    using CommandFn = std::function<void()>;
    using UpdateFn = std::function<void(CCmdUI&)>;

    virtual ~CCmdTarget() = default;

    // Sets (or, with an empty function, removes) the handler of an id; later targets may replace
    // the handlers earlier ones set.
    void MapCommand(int id, CommandFn fn) { Set(m_commands, id, std::move(fn)); }
    void MapUpdate(int id, UpdateFn fn) { Set(m_updates, id, std::move(fn)); }
    bool HasCommand(int id) const { return m_commands.count(id) != 0; }
    bool HasUpdate(int id) const { return m_updates.count(id) != 0; }

    // Runs the command handler; false when this target has none.
    virtual bool OnCmdMsg(int id) {
        auto it = m_commands.find(id);
        if (it == m_commands.end()) return false;
        CommandFn fn = it->second;  // the handler may replace itself
        fn();
        return true;
    }
    // Runs the update handler; false when this target has none.
    virtual bool OnUpdateCmdMsg(CCmdUI& ui) {
        auto it = m_updates.find(ui.m_nID);
        if (it == m_updates.end()) return false;
        it->second(ui);
        return true;
    }

private:
    template <typename Map, typename Fn>
    static void Set(Map& map, int id, Fn fn) {
        if (fn) map[id] = std::move(fn);
        else map.erase(id);
    }
    std::map<int, CommandFn> m_commands;
    std::map<int, UpdateFn> m_updates;
};
