#pragma once
// The intrusive doubly linked list that holds the fields of a type object. The list only
// links nodes it is given and never allocates or frees them: a class's own field nodes are
// function-local statics of its registration, the copies of inherited fields live in one
// block owned by the type object. Walking it forward gives the fields in declaration order.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace qx::reflection
{

template <class T>
class LinkedList
{
public:
    /// One element of the list together with its links.
    struct Node
    {
        T object{};
        Node* prev = nullptr;
        Node* next = nullptr;

        Node() = default;
        /// An unlinked node whose element is built from the arguments.
        template <class A0, class... Args>
            requires(!std::is_same_v<std::remove_cvref_t<A0>, Node>)
        explicit Node(A0&& a0, Args&&... args)
            : object(std::forward<A0>(a0), std::forward<Args>(args)...)
        {
        }
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
    };

    /// Walks the elements through next (forward) or prev (Reverse).
    template <bool Const, bool Reverse>
    class Iterator
    {
    public:
        using NodePtr = std::conditional_t<Const, const Node*, Node*>;
        using value_type = T;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        explicit Iterator(NodePtr node) : m_node(node) {}
        reference operator*() const { return m_node->object; }
        pointer operator->() const { return &m_node->object; }
        Iterator& operator++()
        {
            m_node = Reverse ? m_node->prev : m_node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        /// The node the iterator stands on (null at the end).
        NodePtr GetNode() const { return m_node; }

    private:
        NodePtr m_node = nullptr;
    };

    using iterator = Iterator<false, false>;
    using const_iterator = Iterator<true, false>;
    using reverse_iterator = Iterator<false, true>;
    using const_reverse_iterator = Iterator<true, true>;

    /// Links node behind the current tail; the node must not be in a list.
    void push_back(Node& node)
    {
        node.next = nullptr;
        node.prev = tail;
        if (tail)
            tail->next = &node;
        else
            head = &node;
        tail = &node;
    }

    /// Counts the nodes (a walk over the list).
    size_t size() const
    {
        size_t count = 0;
        for (const Node* node = head; node; node = node->next)
            ++count;
        return count;
    }
    bool empty() const { return head == nullptr; }

    iterator begin() { return iterator(head); }
    iterator end() { return iterator(); }
    const_iterator begin() const { return const_iterator(head); }
    const_iterator end() const { return const_iterator(); }
    reverse_iterator rbegin() { return reverse_iterator(tail); }
    reverse_iterator rend() { return reverse_iterator(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(tail); }
    const_reverse_iterator rend() const { return const_reverse_iterator(); }

    Node* head = nullptr;
    Node* tail = nullptr;
};

} // namespace qx::reflection
