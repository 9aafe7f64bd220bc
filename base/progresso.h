#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// Progress of long file operations (the codec's, the unpacking's): what keeps a caller's window
// alive while a large file is read, inflated, written and flushed on the caller's own thread.
namespace base {

// Called on the caller's thread between pieces of the work. Whatever it throws abandons the
// operation, except a step that cannot be stopped half-way (ExecutarComProgresso).
using Progresso = std::function<void()>;

// Bytes read, inflated or written between two calls of a Progresso: a MiB takes a few
// milliseconds on any disk the product runs from, far below what a user sees as a freeze.
constexpr qint64 kPassoProgresso = 1024 * 1024;

// How often a Progresso is called while one blocking step (the flush of a file to the disk)
// runs on another thread.
constexpr std::chrono::milliseconds kIntervaloProgresso{50};

// Calls a Progresso once for every kPassoProgresso bytes counted. Without one it counts nothing.
class ContadorProgresso {
public:
    explicit ContadorProgresso(Progresso progresso) : progresso_(std::move(progresso)) {}

    void Contar(qint64 bytes);

private:
    Progresso progresso_;
    qint64 desdeUltimo_ = 0;
};

// Runs `trabalho` on a thread of its own and, until it has ended, calls `progresso` on this
// thread every kIntervaloProgresso; then throws what `trabalho` threw. Without `progresso`, or
// when no thread can be started, `trabalho` simply runs here. `trabalho` must share nothing with
// `progresso`. What `progresso` throws is thrown only once `trabalho` has ended (its own failure
// first), since the work cannot be stopped half-way.
void ExecutarComProgresso(const std::function<void()>& trabalho, const Progresso& progresso);

} // namespace base
