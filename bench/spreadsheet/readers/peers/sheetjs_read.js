// Reads a workbook with SheetJS as the benchmark compares: XLSX.read, then sheet_to_json of
// every sheet. Prints the rows of the first sheet and the milliseconds of the best of N runs.
const fs = require("fs");
const XLSX = require("xlsx");
const [file, runs = "5"] = process.argv.slice(2);
const bytes = fs.readFileSync(file);
let best = Infinity, rows = 0;
for (let i = 0; i < Number(runs); i++) {
  const t = process.hrtime.bigint();
  const wb = XLSX.read(bytes, { type: "buffer" });
  const sheets = wb.SheetNames.map((n) => XLSX.utils.sheet_to_json(wb.Sheets[n]));
  best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
  rows = sheets[0].length;
}
console.log(JSON.stringify({ reader: "sheetjs", rows, best_ms: best }));
