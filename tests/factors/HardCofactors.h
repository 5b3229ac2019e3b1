// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hard set of the engine above a word: 64-96-bit numbers of the shapes
// whose factor reports cost the most, each free of primes below 1000 (what
// the engine divides out first).
// FactorisationTest checks the engine on them against the library;
// bench_factors times the report of each against the library's own
// factorisation, and bench/factors_vs_gp.sh against GP's factor(). Made
// by bench/hard_cofactors.gp.

namespace testsupport {

struct HardCofactor {
  const char* digits;
  const char* shape;
};

inline constexpr HardCofactor kHardCofactors[] = {
    {"31873896361466417099", "balanced"},  // 65 bits
    {"131400274009774657067", "balanced"},  // 67 bits
    {"339089593400457279269", "balanced"},  // 69 bits
    {"1887844773132620421961", "balanced"},  // 71 bits
    {"12440961715542025973297", "balanced"},  // 74 bits
    {"56134268104065246249719", "balanced"},  // 76 bits
    {"104696586070066788804187", "balanced"},  // 77 bits
    {"765062280477196892937161", "balanced"},  // 80 bits
    {"2633325134639760139499159", "balanced"},  // 82 bits
    {"13026090138200057572658489", "balanced"},  // 84 bits
    {"47406779566573627101797741", "balanced"},  // 86 bits
    {"202311036963635247467032091", "balanced"},  // 88 bits
    {"1025787080965856116030648717", "balanced"},  // 90 bits
    {"2839270582110099572581875503", "balanced"},  // 92 bits
    {"5987213151688128272958105253", "balanced"},  // 93 bits
    {"39448744935759624155686868779", "balanced"},  // 95 bits
    {"17882150159985263670356039", "balanced"},  // 84 bits
    {"57976494846680559075658099", "balanced"},  // 86 bits
    {"126674594076124453691885713", "balanced"},  // 87 bits
    {"194141921625158203775544047", "balanced"},  // 88 bits
    {"270251969793748596710375533", "balanced"},  // 88 bits
    {"799519705376339232589712831", "balanced"},  // 90 bits
    {"27885198481102041226612809901", "small-times-balanced"},  // 95 bits
    {"44480884009501264687757426683", "small-times-balanced"},  // 96 bits
    {"33140747477538013364135532269", "small-times-balanced"},  // 95 bits
    {"12690549283175059710913868231", "small-times-balanced"},  // 94 bits
    {"37182136418553625681162196273", "small-times-balanced"},  // 95 bits
    {"17458044404501496797228744591", "small-times-balanced"},  // 94 bits
    {"44591180190914387658731947819", "small-times-balanced"},  // 96 bits
    {"33277324042961314732450168357", "small-times-balanced"},  // 95 bits
    {"202592612589352135234013623", "three-9-digit"},  // 88 bits
    {"118594822344891645276341023", "three-9-digit"},  // 87 bits
    {"17751329528786138892570833", "three-9-digit"},  // 84 bits
    {"93572655747773672253665093", "three-9-digit"},  // 87 bits
    {"151151167268583619585457363", "three-9-digit"},  // 87 bits
    {"254001953315634857122945697", "three-9-digit"},  // 88 bits
    {"4355434489831286470249", "square"},  // 72 bits
    {"881269153183803640367281", "square"},  // 80 bits
    {"149357558533581859842637369", "square"},  // 87 bits
    {"37087069261533832232480075401", "square"},  // 95 bits
    {"1054008977069356429327975729", "square-times-prime"},  // 90 bits
    {"496825779422301241978284827", "square-times-prime"},  // 89 bits
    {"1135170627240969217963", "cube"},  // 70 bits
    {"46365847267461902193313", "cube"},  // 76 bits
    {"3431857640372559202070449", "cube"},  // 82 bits
    {"239918671507156646908950073", "cube"},  // 88 bits
    {"1304342440545910924369", "carmichael"},  // 71 bits
    {"8950601536060529734561", "carmichael"},  // 73 bits
    {"61423582923726698374129", "carmichael"},  // 76 bits
    {"421348290718612397515129", "carmichael"},  // 79 bits
    {"2890295381644511223534841", "carmichael"},  // 82 bits
    {"19824772992438936627132121", "carmichael"},  // 85 bits
    {"37932285969272119252139021", "unbalanced"},  // 85 bits
    {"41950009901014370548314151", "unbalanced"},  // 86 bits
    {"41844473565045725168589499", "unbalanced"},  // 86 bits
    {"49688050452938262789207299", "unbalanced"},  // 86 bits
    {"6692018685181071007216333783", "four-primes"},  // 93 bits
    {"1889518123032985137639297473", "four-primes"},  // 91 bits
    {"2256598666889082844002634087", "square-times-prime"},  // 91 bits
    {"1062414951504735908398936381", "square-times-prime"},  // 90 bits
};

}  // namespace testsupport
