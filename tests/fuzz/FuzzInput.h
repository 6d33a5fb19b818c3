#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

/** Reads what a fuzz input asks for, byte by byte; past its end everything is zero. */
class FuzzInput
{
public:
    FuzzInput (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool exhausted() const noexcept { return position >= size; }

    uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    uint32_t u32() noexcept
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }

    /** A float that is often hostile: NaN, infinities, subnormals, huge, or any bits. */
    float hostileFloat() noexcept
    {
        switch (byte() % 10)
        {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            case 3: return 1.0e-40f;
            case 4: return 1.0e30f;
            case 5: return -std::numeric_limits<float>::max();
            case 6:
            {
                const uint32_t bits = u32();
                float f;
                std::memcpy (&f, &bits, 4);
                return f;
            }
            default: return static_cast<float> (byte()) / 255.0f;
        }
    }

    /** A value 0..1 for a parameter, now and then a hostile one. */
    float normalised() noexcept { return byte() % 8 == 0 ? hostileFloat() : static_cast<float> (byte()) / 255.0f; }

    /** A song position that is often absurd: huge, negative or not a number. */
    double hostileDouble() noexcept
    {
        switch (byte() % 8)
        {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return 1.0e308;
            case 3: return -1.0e300;
            case 4: return -static_cast<double> (u32());
            default: return static_cast<double> (u32()) / 1024.0;
        }
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};
