// Starts `msnav view` on a free port of the loopback address and reads the address it prints.
import { spawn } from "node:child_process";

export async function startView(msnav, runs, extraArgs = []) {
  const child = spawn(msnav, ["view", ...runs, ...extraArgs], { stdio: ["ignore", "pipe", "pipe"] });
  let out = "",
    err = "";
  child.stderr.on("data", (d) => (err += d));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`msnav view printed no address: ${out} ${err}`)), 15000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/at (http:\/\/\S+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`msnav view ended (${code}) before it served: ${out} ${err}`));
    });
  });
  return {
    url,
    child,
    stderr: () => err,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return child.exitCode ?? child.signalCode;
      const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
      child.kill("SIGTERM");
      return ended;
    },
  };
}
