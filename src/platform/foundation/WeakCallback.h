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
template <typename Object, typename Member>
auto whileAlive(Object* object, Member member)
{
    return [guard = QPointer<Object>(object), member](auto&&... arguments) {
        if constexpr (std::is_invocable_v<Member, Object&, decltype(arguments)...>) {
            using Result = std::invoke_result_t<Member, Object&, decltype(arguments)...>;
            if (!guard)
                return Result();
            return std::invoke(member, *guard, std::forward<decltype(arguments)>(arguments)...);
        } else {
            using Result = std::invoke_result_t<Member, Object&>;
            if (!guard)
                return Result();
            return std::invoke(member, *guard);
        }
    };
}

} // namespace qs
