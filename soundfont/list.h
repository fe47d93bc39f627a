#pragma once

#include <cstdint>
#include <memory>

namespace kelvanorix {

template <class T> class list;

// One node of a list: a caller-chosen id (not unique by rule) and the owned item.
template <class T> class listElement {
public:
    std::int32_t id = 0;
    std::unique_ptr<T> item;
    listElement* next = nullptr;
    listElement* prev = nullptr;
};

// An owning doubly linked list. Iteration runs from head along next, which is also the order
// things are written to a file.
template <class T> class list {
public:
    list() = default;
    ~list() {
        while (head)
            remove(head);
    }
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    // Appends item at the tail; the list owns it from now on.
    listElement<T>* add(std::unique_ptr<T> item, std::int32_t id) {
        auto* element = new listElement<T>;
        element->id = id;
        element->item = std::move(item);
        element->prev = tail;
        if (tail)
            tail->next = element;
        else
            head = element;
        tail = element;
        return element;
    }

    // The first element with id, or nullptr.
    listElement<T>* find(std::int32_t id) const {
        for (listElement<T>* e = head; e; e = e->next)
            if (e->id == id)
                return e;
        return nullptr;
    }

    std::int32_t count() const {
        std::int32_t n = 0;
        for (const listElement<T>* e = head; e; e = e->next)
            ++n;
        return n;
    }

    // Unlinks element and destroys it with its item.
    void remove(listElement<T>* element) {
        (element->prev ? element->prev->next : head) = element->next;
        (element->next ? element->next->prev : tail) = element->prev;
        delete element;
    }

    // Calls f(item) for every item from head to tail.
    template <class F> void forEach(F&& f) const {
        for (const listElement<T>* e = head; e; e = e->next)
            f(*e->item);
    }

    listElement<T>* head = nullptr;
    listElement<T>* tail = nullptr;
};

} // namespace kelvanorix
