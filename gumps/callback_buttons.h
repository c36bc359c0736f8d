#ifndef LNTF_GUMPS_CALLBACK_BUTTONS_H
#define LNTF_GUMPS_CALLBACK_BUTTONS_H

#include "gumps/enabled_button.h"
#include "gumps/gump_toggle_button.h"

#include <tuple>
#include <utility>

class Gump_widget;

// Buttons that call a member function of the object that owns them (a
// dialog or a container widget) instead of each being a class of its own.
// The base part is built from the arguments that follow the owner and its
// members. A member may be virtual (a dialog's close, say): it dispatches on
// the owner's own type.

// Any widget with an activation hook. Without bound arguments: on_click for
// the left button, else on_click_button (this button, mouse button); either
// may be null. With bound arguments: on_click (the arguments) for the left
// button only.
template <typename Owner, typename Base, typename... Args>
class CallbackButtonBase : public Base {
public:
	using On_click = void (Owner::*)(Args...);
	using On_click_button = void (Owner::*)(Gump_widget* button, int mouse_button);

	template <typename... Base_args>
	    requires(sizeof...(Args) == 0)
	CallbackButtonBase(Owner* owner, On_click on_click, On_click_button on_click_button, Base_args&&... base_args)
	    : Base(std::forward<Base_args>(base_args)...), owner(owner), on_click(on_click),
	      on_click_button(on_click_button) {}

	template <typename... Base_args>
	    requires(sizeof...(Args) > 0)
	CallbackButtonBase(Owner* owner, On_click on_click, std::tuple<Args...> bound, Base_args&&... base_args)
	    : Base(std::forward<Base_args>(base_args)...), owner(owner), on_click(on_click), args(std::move(bound)) {}

	bool activate(int button) override {
		if constexpr (sizeof...(Args) == 0) {
			if (button == 1 && on_click != nullptr) {
				(owner->*on_click)();
				return true;
			}
			if (on_click_button != nullptr) {
				(owner->*on_click_button)(this, button);
				return true;
			}
			return false;
		} else {
			if (button != 1 || on_click == nullptr) {
				return false;
			}
			std::apply([this](auto&... values) { (owner->*on_click)(values...); }, args);
			return true;
		}
	}

	Owner* get_owner() const { return owner; }

private:
	Owner* owner;
	On_click on_click = nullptr;
	On_click_button on_click_button = nullptr;
	std::tuple<Args...> args;
};

// A text toggle that reports each new choice: the index member, then the
// button member (either may be null), then the owner is repainted.
template <typename Owner>
class CallbackToggleTextButton : public Gump_ToggleTextButton {
public:
	using On_toggle_value = void (Owner::*)(int index);
	using On_toggle_button = void (Owner::*)(Gump_widget* button);

	template <typename... Base_args>
	CallbackToggleTextButton(Owner* owner, On_toggle_value on_value, On_toggle_button on_button,
	                         Base_args&&... base_args)
	    : Gump_ToggleTextButton(std::forward<Base_args>(base_args)...), owner(owner), on_toggle_value(on_value),
	      on_toggle_button(on_button) {}

	void on_toggle(int index) override {
		if (on_toggle_value != nullptr) {
			(owner->*on_toggle_value)(index);
		}
		if (on_toggle_button != nullptr) {
			(owner->*on_toggle_button)(this);
		}
		owner->paint();
	}

private:
	Owner* owner;
	On_toggle_value on_toggle_value;
	On_toggle_button on_toggle_button;
};

// An on/off button that reports its new state, then repaints the owner.
template <typename Owner>
class CallbackEnabledButton : public Enabled_button {
public:
	using On_toggle_value = void (Owner::*)(int state);

	template <typename... Base_args>
	CallbackEnabledButton(Owner* owner, On_toggle_value on_value, Base_args&&... base_args)
	    : Enabled_button(std::forward<Base_args>(base_args)...), owner(owner), on_toggle_value(on_value) {}

	void on_toggle(int state) override {
		(owner->*on_toggle_value)(state);
		owner->paint();
	}

private:
	Owner* owner;
	On_toggle_value on_toggle_value;
};

// A button of any class that handles the mouse events its container widget
// passes on; its gump's search skips it.
template <typename T>
class SelfManaged : public T {
public:
	template <typename... T_args>
	explicit SelfManaged(T_args&&... t_args) : T(std::forward<T_args>(t_args)...) {
		this->set_self_managed(true);
	}
};

#endif
