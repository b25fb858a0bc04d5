// The package's types as a TypeScript user meets them, checked by tsc --strict.
import * as icnspack from 'icnspack';

async function main(): Promise<void> {
  const options = {shape: true, ico: true, theme: true, iconPackage: true,
                   name: 'app'};
  const made: icnspack.Made = await icnspack.make('master.png', options);
  const icns: Buffer = made.icns;
  const ico: Buffer | undefined = made.ico;
  const theme: Record<string, Buffer> | undefined = made.theme;
  const warnings: string[] = made.warnings;
  const pkg: Record<string, Buffer> | undefined = made.iconPackage;
  const again: icnspack.Made = icnspack.makeSync(new Uint8Array(8), options);
  const packed: Buffer = await icnspack.pack('App.iconset');
  const files: Record<string, Buffer> = icnspack.unpackSync(packed);
  const repacked: Buffer = icnspack.packSync(files);
  const pngs: Record<string, Buffer> = await icnspack.exportPngs(repacked);
  const entries: icnspack.Entry[] = await icnspack.list(packed);
  const first = entries[0];
  const side: number | undefined = first.size?.width;
  const file: string | null = first.file;
  const checked: icnspack.Tested = icnspack.testSync(packed);
  try {
    await icnspack.pack('Missing.iconset');
  } catch (error) {
    if (error instanceof icnspack.IcnspackError) {
      const status: number = error.status;
      const stderr: string = error.stderr;
      const code: string = error.code;
      const where: string = error.path;
      console.log(status, stderr, code, where);
    }
  }
  console.log(icns, ico, theme, pkg, warnings, again, pngs, first.type,
              first.offset, first.length, first.kind, side, file,
              checked.sound, checked.problems);
}
main();
