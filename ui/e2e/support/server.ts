import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import type { AddressInfo } from 'node:net';

// LUMORA_E2E_DIST: a build of one's own, where several builds share the checkout.
export const DIST_DIR = process.env.LUMORA_E2E_DIST
  ? resolve(process.env.LUMORA_E2E_DIST)
  : resolve(__dirname, '../../dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
};

async function isFile(p: string): Promise<boolean> {
  try {
    return (await stat(p)).isFile();
  } catch {
    return false;
  }
}

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves the built page on 127.0.0.1 at a random port with the host's lookup
 * order: the path, path + ".html", path + "/index.html", then "index.html".
 */
export async function startServer(root: string = DIST_DIR): Promise<StaticServer> {
  if (!(await isFile(join(root, 'index.html')))) {
    throw new Error(`No built page in ${root}: run "npm run build" first.`);
  }
  const server: Server = createServer(async (req, res) => {
    try {
      let path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      if (path.endsWith('/')) path = path.slice(0, -1);
      if (path.startsWith('/')) path = path.slice(1);
      if (path === '') path = 'index.html';
      const tries = [path, `${path}.html`, `${path}/index.html`, 'index.html'];
      for (const t of tries) {
        const full = normalize(join(root, t));
        if (!full.startsWith(root + sep)) continue;
        if (await isFile(full)) {
          res.writeHead(200, {
            'content-type': TYPES[extname(full)] ?? 'application/octet-stream',
            'cache-control': 'no-store',
          });
          res.end(await readFile(full));
          return;
        }
      }
      res.writeHead(404).end();
    } catch {
      res.writeHead(400).end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
