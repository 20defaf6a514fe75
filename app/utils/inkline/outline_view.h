#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "utils/inkline/point_vector.h"

namespace quorvel {

// A closed outline read as one list from three runs: the first read forwards,
// the second backwards, the third forwards. The freehand outline is laid out so
// (the left side and the end, the right side backwards, the start cap), and
// keeping the sides as they grow lets a longer outline reuse what it had.
class OutlineView {
  public:
    OutlineView() = default;
    // A plain list is one forward run; it converts implicitly, so that a list
    // goes wherever a view does.
    OutlineView(const std::vector<PointVector>& all) : _forward(all), _turn(all.size()) {}
    // `turn`: see turn().
    OutlineView(const std::vector<PointVector>& all, std::size_t turn)
        : _forward(all), _turn(turn) {}
    // The way back begins with the backward run.
    OutlineView(std::span<const PointVector> forward, std::span<const PointVector> backward,
                std::span<const PointVector> closing)
        : _forward(forward), _backward(backward), _closing(closing), _turn(forward.size()) {}

    std::size_t size() const { return _forward.size() + _backward.size() + _closing.size(); }
    bool empty() const { return size() == 0; }
    const PointVector& operator[](std::size_t index) const {
        if (index < _forward.size()) return _forward[index];
        index -= _forward.size();
        if (index < _backward.size()) return _backward[_backward.size() - 1 - index];
        return _closing[index - _backward.size()];
    }
    const PointVector& front() const { return (*this)[0]; }
    const PointVector& back() const { return (*this)[size() - 1]; }

    // Where the freehand outline turns back at the stroke's end: the index of
    // the first point of its way back (the right side's last); size() when
    // not known.
    std::size_t turn() const { return _turn; }

    std::vector<PointVector> toVector() const {
        std::vector<PointVector> all;
        all.reserve(size());
        all.insert(all.end(), _forward.begin(), _forward.end());
        all.insert(all.end(), _backward.rbegin(), _backward.rend());
        all.insert(all.end(), _closing.begin(), _closing.end());
        return all;
    }

  private:
    std::span<const PointVector> _forward;
    std::span<const PointVector> _backward;
    std::span<const PointVector> _closing;
    std::size_t _turn = 0;
};

}  // namespace quorvel
