#pragma once

#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>

namespace gyrix
{
/** Calls fn (i) for every i in [0, count): the first half on the calling thread and, where
    the processor has another core, the second half on a thread of its own. For preparing,
    never for an audio thread. fn must be safe to call for different i at once; what it
    throws is thrown here, once both halves are done. */
template <typename Fn>
void forEachInParallel (std::size_t count, const Fn& fn)
{
    const auto run = [&fn] (std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            fn (i);
    };
    const std::size_t split = count > 1 && std::thread::hardware_concurrency() > 1 ? count / 2 : count;
    std::exception_ptr failed;
    std::thread other;
    if (split < count)
    {
        try
        {
            other = std::thread ([&] {
                try
                {
                    run (split, count);
                }
                catch (...)
                {
                    failed = std::current_exception();
                }
            });
        }
        catch (const std::system_error&)
        {
            run (split, count); // no thread to be had: all of it here
        }
    }
    try
    {
        run (0, split);
    }
    catch (...)
    {
        if (other.joinable())
            other.join();
        throw;
    }
    if (other.joinable())
        other.join();
    if (failed != nullptr)
        std::rethrow_exception (failed);
}
} // namespace gyrix
