// Axis tick texts in plain grouped digits (60,000,000 rather than 6.0e+7), with as many decimals as the
// step between ticks needs, the same for every tick of an axis.
export function tickDecimals(splits: number[]): number {
  let step = Infinity;
  for (let i = 1; i < splits.length; i++) step = Math.min(step, Math.abs(splits[i] - splits[i - 1]));
  if (!(step > 0 && step < Infinity)) return 0;
  return Math.min(6, Math.max(0, -Math.floor(Math.log10(step) + 1e-9)));
}

export function formatTick(value: number, splits: number[]): string {
  const decimals = tickDecimals(splits);
  return value.toLocaleString("en-US", { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
}
