// Drawing on the curve while it plays: strokes of entries written into the processor's
// draw table (values the lane would write, and values it never would), named curves,
// stepped and smooth reading, under the DRAW shape and another. The engine must follow
// the table without ever producing a non-finite value.

#include "ProcessorFuzzing.h"

#include "Shapes.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = fuzzing::sharedRig();
    FuzzInput in (data, size);
    rig.prepare (in);
    auto& p = rig.processor;
    p.setParam (ids::shape, static_cast<float> (gyrix::Shape::Draw));
    p.setParam (ids::monoSafe, static_cast<float> (in.byte() % 2));
    for (int op = 0; op < 64 && ! in.exhausted(); ++op)
    {
        switch (in.byte() % 6)
        {
            case 0:
            {
                // A stroke: a run of neighbouring entries, as a drag across the lane writes them.
                const int from = in.byte() % 128, length = 1 + in.byte() % 32;
                const bool raw = in.byte() % 4 == 0;
                for (int k = 0; k < length; ++k)
                {
                    const float v = raw ? in.hostileFloat() : static_cast<float> (in.byte()) / 127.5f - 1.0f;
                    p.drawTable[static_cast<size_t> ((from + k) % 128)].store (v);
                }
                p.drawLaneEdited();
                break;
            }
            case 1: p.setDrawGenerator (1 + in.byte() % 14); break;
            case 2: p.setParam (ids::drawStep, static_cast<float> (in.byte() % 2)); break;
            case 3: p.setParam (ids::shape, in.byte() % 4 == 0 ? static_cast<float> (in.byte() % 7) : static_cast<float> (gyrix::Shape::Draw)); break;
            case 4: p.getParameters()[in.byte() % 16]->setValueNotifyingHost (in.normalised()); break;
            default: rig.processBlock (in, false); break;
        }
    }
    // Whatever the table holds now, the motion stays finite.
    for (int block = 0; block < 4; ++block)
        rig.processBlock (in, false);
    return 0;
}

extern "C" void FuzzTargetClose()
{
    fuzzing::closeSharedRig();
}
