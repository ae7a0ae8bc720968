#pragma once
// Command routing: a menu command, and each request to refresh a menu item's state, is
// offered to one target after another until one handles it. Each target keeps a table from
// command id to handler.

#include <span>

namespace orvane {

// What an update handler may change about a menu item.
struct CommandState {
    bool enabled = true;
};

class ICommandTarget {
  public:
    // True when this target handled the command.
    virtual bool OnCommand(int id) = 0;
    // True when this target decided the item's state.
    virtual bool OnUpdateCommand(int id, CommandState& state) = 0;

  protected:
    ~ICommandTarget() = default;
};

template <class Target>
struct CommandEntry {
    int id;
    void (Target::*handler)();
};

template <class Target>
struct UpdateEntry {
    int id;
    void (Target::*handler)(CommandState&);
};

template <class Target>
bool DispatchCommand(Target& target, std::span<const CommandEntry<Target>> map, int id) {
    for (const auto& entry : map) {
        if (entry.id == id) {
            (target.*entry.handler)();
            return true;
        }
    }
    return false;
}

template <class Target>
bool DispatchUpdate(Target& target, std::span<const UpdateEntry<Target>> map, int id,
                    CommandState& state) {
    for (const auto& entry : map) {
        if (entry.id == id) {
            (target.*entry.handler)(state);
            return true;
        }
    }
    return false;
}

}  // namespace orvane
