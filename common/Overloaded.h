#pragma once
// One visitor for std::visit made of several lambdas, one per alternative.

namespace tallygate {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// clang 14 does not deduce the handlers of an aggregate on its own.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace tallygate
