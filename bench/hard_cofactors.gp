\\ SPDX-License-Identifier: GPL-3.0-or-later
\\ The hard set of tests/factors/HardCofactors.h: 64-96-bit numbers of the
\\ shapes whose factor reports cost the most. Prints "<n> <shape> <bits>";
\\   gp -q bench/hard_cofactors.gp
setrand(22);
pr(b) = nextprime(2^(b-1) + random(2^(b-1)));
out(n, s) = print(n, " ", s, " ", #binary(n));
{
forstep(b = 66, 96, 2, p = pr(b\2); q = pr(b - b\2); out(p*q, "balanced"));
for(i = 1, 6, b = 84 + i; p = pr(b\2); q = pr(b - b\2); out(p*q, "balanced"));
for(i = 1, 8, s = nextprime(1000 + random(10^6)); b = 90 - #binary(s) + 6; p = pr(b\2); q = pr(b - b\2); out(s*p*q, "small-times-balanced"));
for(i = 1, 6, p = nextprime(10^8 + random(9*10^8)); q = nextprime(10^8 + random(9*10^8)); r = nextprime(10^8 + random(9*10^8)); out(p*q*r, "three-9-digit"));
for(i = 1, 4, p = pr(32 + 4*i); out(p^2, "square"));
for(i = 1, 2, p = pr(36); q = pr(18); out(p^2*q, "square-times-prime"));
for(i = 1, 4, p = pr(22 + 2*i); out(p^3, "cube"));
c = 0; k = 10^6 + random(10^4);
while(c < 6, k++; if(isprime(6*k+1) && isprime(12*k+1) && isprime(18*k+1), n = (6*k+1)*(12*k+1)*(18*k+1); if(n > 2^64, out(n, "carmichael"); c++; k = floor(k * 1.9))));
for(i = 1, 4, p = pr(20 + 3*i); q = pr(86 - 20 - 3*i); out(p*q, "unbalanced"));
for(i = 1, 2, out(pr(23)*pr(23)*pr(23)*pr(24), "four-primes"));
for(i = 1, 2, p = pr(30); q = pr(32); out(p^2*q, "square-times-prime"));
}
