// The audio path as a hostile host drives it: parameter changes (NaN and infinity too),
// transports with absurd tempos and song positions, block sizes 0 to 4096, and input
// samples with NaN, infinities, subnormals and huge values. Every block's output must be
// finite and bounded by the input, and a clean tone afterwards must come through.

#include "ProcessorFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = fuzzing::sharedRig();
    FuzzInput in (data, size);
    rig.prepare (in);
    auto& p = rig.processor;
    for (int op = 0; op < 48 && ! in.exhausted(); ++op)
    {
        switch (in.byte() % 6)
        {
            case 0: p.getParameters()[in.byte() % 16]->setValueNotifyingHost (in.normalised()); break;
            case 1: rig.setTransport (in); break;
            case 2: rig.processBlock (in, false); break;
            case 3: rig.processBlock (in, true); break;
            case 4: p.applyPreset (static_cast<int> (in.byte()) - 8); break;
            default: p.setDrawGenerator (static_cast<int> (in.byte() % 16)); break;
        }
    }
    rig.checkRecovers();
    return 0;
}

extern "C" void FuzzTargetClose()
{
    fuzzing::closeSharedRig();
}
