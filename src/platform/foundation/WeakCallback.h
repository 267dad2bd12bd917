#pragma once

#include <QPointer>

#include <functional>
#include <type_traits>
#include <utility>

namespace qs {

// A callback that holds the object weakly: it calls member on the object (a member function,
// or any callable taking the object first) while the object lives, and does nothing once it
// is gone, answering a default value where a value is expected. Arguments the member does not
// take are left off, so a signal's arguments need no wrapper. This replaces the hand-written
// `[self] { if (self) self->...; }` of callbacks stored in views and watchers.
//
// The two call operators are constrained rather than failing inside their bodies, so that
// callers probing how many arguments the callback takes (Qt's connect, std::function) see a
// plain "not callable" on every compiler.
template <typename Object, typename Member>
class WhileAlive {
public:
    WhileAlive(Object* object, Member member) : m_guard(object), m_member(std::move(member)) { }

    template <typename... Arguments>
        requires std::is_invocable_v<const Member&, Object&, Arguments...>
    auto operator()(Arguments&&... arguments) const
    {
        using Result = std::invoke_result_t<const Member&, Object&, Arguments...>;
        if (!m_guard)
            return Result();
        return std::invoke(m_member, *m_guard, std::forward<Arguments>(arguments)...);
    }

    template <typename... Arguments>
        requires(!std::is_invocable_v<const Member&, Object&, Arguments...>
                 && std::is_invocable_v<const Member&, Object&>)
    auto operator()(Arguments&&...) const
    {
        using Result = std::invoke_result_t<const Member&, Object&>;
        if (!m_guard)
            return Result();
        return std::invoke(m_member, *m_guard);
    }

private:
    QPointer<Object> m_guard;
    Member m_member;
};

template <typename Object, typename Member>
WhileAlive<Object, Member> whileAlive(Object* object, Member member)
{
    return WhileAlive<Object, Member>(object, std::move(member));
}

} // namespace qs
