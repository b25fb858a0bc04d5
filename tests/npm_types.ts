// The package's types as a TypeScript user meets them, checked by tsc --strict.
import * as icnspack from 'icnspack';

const made = icnspack.make('master.png', {shape: true, ico: true, theme: true, name: 'app'});
const icns: Buffer = made.icns;
const ico: Buffer | undefined = made.ico;
const theme: Record<string, Buffer> | undefined = made.theme;
const warnings: string[] = made.warnings;
const packed: Buffer = icnspack.pack('App.iconset');
const files: Record<string, Buffer> = icnspack.unpack(packed);
const listed: string = icnspack.list(packed);
const checked: {sound: boolean, problems: string[]} = icnspack.test(packed);
try {
  icnspack.pack('Missing.iconset');
} catch (error) {
  if (error instanceof icnspack.IcnspackError) {
    const status: number = error.status;
    const stderr: string = error.stderr;
    const code: string = error.code;
    const where: string = error.path;
    console.log(status, stderr, code, where);
  }
}
console.log(icns, ico, theme, warnings, files, listed, checked);
