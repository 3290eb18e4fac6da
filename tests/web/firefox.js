// Firefox for the page's tests (engines.py): Firefox ESR driven by puppeteer-core over WebDriver
// BiDi, answering one JSON command a line on standard input with one JSON line on standard
// output. Headed, on the X display it is given: headless, Firefox makes no WebGL context with
// the attributes the page asks for on this machine's Mesa.
// Usage: node firefox.js FIREFOX-BINARY
const readline = require('node:readline');
const puppeteer = require('puppeteer-core');

async function main() {
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.argv[2],
    headless: false,
  });
  const [page] = await browser.pages();
  const requests = [];
  page.on('request', request => requests.push(request.url()));
  const commands = {
    get: async ({url}) => { await page.goto(url); },
    run: ({body, args}) =>
      page.evaluate(`(async (...args) => { ${body} })(...${JSON.stringify(args)})`),
    shot: ({clip}) => page.screenshot({clip, encoding: 'base64'}),
    requests: async () => requests,
    quit: async () => {},
  };
  const answer = value => process.stdout.write(JSON.stringify(value) + '\n');
  answer({value: 'ready'});
  for await (const line of readline.createInterface({input: process.stdin})) {
    const {command, ...fields} = JSON.parse(line);
    try {
      answer({value: await commands[command](fields) ?? null});
    } catch (error) {
      answer({error: String(error.stack || error)});
    }
    if (command === 'quit') break;
  }
  // Also when the tests end without a word: their end closes standard input.
  await browser.close();
}

main().catch(error => {
  process.stdout.write(JSON.stringify({error: String(error.stack || error)}) + '\n');
  process.exit(1);
});
